// One plan's entries: tabs by kind with their counts, a path filter, and a
// scrolling list that draws only the rows in view, so a plan of 20,000
// entries filters and switches tabs without delay. The filter follows the
// typing when the page is idle (useDeferredValue), so typing never waits
// for the list.
import * as TabsPrimitive from '@radix-ui/react-tabs'
import { useVirtualizer } from '@tanstack/react-virtual'
import { Search } from 'lucide-react'
import { memo, useDeferredValue, useId, useLayoutEffect, useMemo, useRef, useState } from 'react'
import type { PlanEntry, PlanSummary } from '../lib/client/types'
import { cn } from '../lib/cn'
import { formatInteger, formatSize } from '../lib/format'
import { RelativePathDisplay } from '../components/path-display'
import { ActionBadge } from '../components/badges'
import { ENTRY_TABS, type EntryKind, entriesFooter, filterEntries, kindCount, noMatchText } from './review-model'

const ROW_HEIGHT = 32
const LIST_HEIGHT = 320

// One row; drawn again only when its entry or place changes.
const EntryRow = memo(function EntryRow({ entry, start }: { entry: PlanEntry; start: number }) {
  return (
    <li
      data-slot="entry-row"
      className="absolute inset-x-0 flex items-center gap-2.5 px-2.5"
      style={{ height: ROW_HEIGHT, top: start }}
    >
      <ActionBadge action={entry.action} reason={entry.reason} className="w-14 justify-center" />
      {entry.from === undefined ? (
        <RelativePathDisplay path={entry.path} isDir={entry.isDir} className="flex-1" />
      ) : (
        // A move: where the target has it now, then where it goes; the two
        // share the width, so both keep their names in view.
        <span data-slot="move-paths" className="flex min-w-0 flex-1 items-center gap-1.5">
          <RelativePathDisplay path={entry.from} isDir={entry.isDir} className="flex-1 basis-0" />
          <span role="img" aria-label="moves to" className="shrink-0 text-xs text-muted-foreground">
            →
          </span>
          <RelativePathDisplay path={entry.path} isDir={entry.isDir} className="flex-1 basis-0" />
        </span>
      )}
      <span className="shrink-0 text-xs text-muted-foreground tabular-nums">
        {entry.isDir ? 'folder' : formatSize(entry.size)}
      </span>
    </li>
  )
})

// Only the rows in view (and a few around them) are drawn. A new list
// starts at its top. Rows are keyed by their place in the list, so a new
// filter or tab changes the text of the elements already drawn instead of
// making new ones (about a quarter less style and layout work per switch).
const EntryRows = memo(function EntryRows({ rows, label }: { rows: readonly PlanEntry[]; label: string }) {
  const scrollRef = useRef<HTMLDivElement>(null)
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 3,
    initialRect: { width: 600, height: LIST_HEIGHT },
  })
  useLayoutEffect(() => {
    // Only when scrolled: touching the scroll position costs a layout.
    if (virtualizer.scrollOffset) virtualizer.scrollToOffset(0)
  }, [rows, virtualizer])
  return (
    <div
      ref={scrollRef}
      tabIndex={0}
      role="region"
      aria-label={label}
      data-slot="entries-scroll"
      className="overflow-y-auto rounded-md border bg-background outline-none focus-visible:ring-2 focus-visible:ring-ring"
      style={{ height: LIST_HEIGHT }}
    >
      <ul role="list" className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((virtual) => (
          <EntryRow key={virtual.key} entry={rows[virtual.index]} start={virtual.start} />
        ))}
      </ul>
    </div>
  )
})

export function EntriesList({ plan, name }: { plan: PlanSummary; name: string }) {
  const [kind, setKind] = useState<EntryKind>('all')
  const [filter, setFilter] = useState('')
  const filterId = useId()
  // The list follows the field when the page has time; the field never waits.
  const shownFilter = useDeferredValue(filter)
  const filtered = useMemo(() => filterEntries(plan, kind, shownFilter), [plan, kind, shownFilter])
  const footer = entriesFooter(plan, kind, filtered)
  const tabLabel = ENTRY_TABS.find((tab) => tab.kind === kind)!.label

  return (
    <TabsPrimitive.Root
      value={kind}
      onValueChange={(value) => setKind(value as EntryKind)}
      className="flex flex-col gap-2"
    >
      <div className="flex flex-wrap items-center gap-2">
        <TabsPrimitive.List
          aria-label={`Entries of ${name}`}
          className="inline-flex flex-wrap items-center gap-0.5 rounded-lg bg-muted p-0.5"
        >
          {ENTRY_TABS.map((tab) => (
            <TabsPrimitive.Trigger
              key={tab.kind}
              value={tab.kind}
              className={cn(
                'inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-xs font-medium text-foreground/75 transition-colors',
                'outline-none focus-visible:ring-2 focus-visible:ring-ring',
                'data-[state=active]:bg-card data-[state=active]:text-foreground data-[state=active]:shadow-sm',
              )}
            >
              {tab.label}
              <span className="text-foreground/65 tabular-nums">{formatInteger(kindCount(plan, tab.kind))}</span>
            </TabsPrimitive.Trigger>
          ))}
        </TabsPrimitive.List>
        <div className="relative ml-auto min-w-40 flex-1 sm:max-w-64">
          <Search
            aria-hidden="true"
            className="pointer-events-none absolute top-1/2 left-2.5 size-3.5 -translate-y-1/2 text-muted-foreground"
          />
          <input
            id={filterId}
            type="search"
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
            placeholder="Filter by path…"
            aria-label="Filter files by path"
            autoComplete="off"
            spellCheck={false}
            className="h-8 w-full rounded-md border border-input bg-card pr-2.5 pl-8 text-xs outline-none placeholder:text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring"
          />
        </div>
      </div>
      <TabsPrimitive.Content
        value={kind}
        forceMount
        data-shown-kind={kind}
        data-shown-filter={shownFilter}
        className="rounded-md outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        {filtered.matches === 0 ? (
          <p
            data-slot="entries-empty"
            className="flex items-center justify-center rounded-md border border-dashed px-4 text-center text-sm text-muted-foreground"
            style={{ height: LIST_HEIGHT }}
          >
            {noMatchText(plan, kind, shownFilter)}
          </p>
        ) : (
          <EntryRows rows={filtered.rows} label={`${tabLabel} entries of ${name}`} />
        )}
        <div
          data-slot="entries-footer"
          className="mt-1.5 flex flex-col gap-0.5 text-xs text-muted-foreground"
          aria-live="polite"
        >
          <p>{footer.showing}</p>
          {footer.deletedFolders && <p>{footer.deletedFolders}</p>}
          {footer.capped && <p className="text-tone-warning">{footer.capped}</p>}
        </div>
      </TabsPrimitive.Content>
    </TabsPrimitive.Root>
  )
}
