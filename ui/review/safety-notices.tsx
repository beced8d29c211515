// The two safety checks as the review row shows them: a red notice when the
// plan would delete most of a good target, and an amber panel for assets
// without their ".meta" file, whose paths open on demand. Both say in words
// what is wrong, so neither relies on its colour.
import { ChevronRight, OctagonAlert, TriangleAlert } from 'lucide-react'
import { useId, useState } from 'react'
import type { MassDeletion, MetaCheck } from '../lib/client/types'
import { cn } from '../lib/cn'
import { formatInteger } from '../lib/format'
import { massDeletionNotice, metaCheckPanel } from './safety-checks'

export function MassDeletionNoticeView({ verdict }: { verdict: MassDeletion }) {
  const notice = massDeletionNotice(verdict)
  return (
    <div
      data-slot="mass-deletion-notice"
      className="mb-2.5 flex items-start gap-2.5 rounded-lg border border-tone-destructive/50 bg-tone-destructive-soft px-3 py-2 text-tone-destructive"
    >
      <OctagonAlert aria-hidden="true" className="mt-0.5 size-4 shrink-0" />
      <div className="min-w-0 text-sm">
        <p className="font-semibold break-words">{notice.title}</p>
        <p className="break-words">{notice.reason}</p>
      </div>
    </div>
  )
}

export function MetaCheckPanel({ check }: { check: MetaCheck | null | undefined }) {
  const [open, setOpen] = useState(false)
  const listId = useId()
  const panel = metaCheckPanel(check)
  if (!panel) return null
  return (
    <div
      data-slot="meta-check-panel"
      className="mt-2 rounded-lg border border-tone-warning/40 bg-tone-warning-soft text-tone-warning"
    >
      <div className="flex items-start gap-2 px-3 pt-2 text-xs">
        <TriangleAlert aria-hidden="true" className="mt-0.5 size-3.5 shrink-0" />
        <div className="min-w-0">
          <p className="font-medium break-words">{panel.heading}</p>
          <p className="break-words">{panel.counts.join(' · ')}</p>
        </div>
      </div>
      <button
        type="button"
        aria-expanded={open}
        aria-controls={listId}
        onClick={() => setOpen((was) => !was)}
        className="ml-[1.625rem] flex items-center gap-1 rounded-md px-1 py-1 text-xs font-medium underline-offset-2 outline-none hover:underline focus-visible:ring-2 focus-visible:ring-ring"
      >
        <ChevronRight
          aria-hidden="true"
          className={cn('size-3.5 shrink-0 transition-transform', open && 'rotate-90')}
        />
        {open ? 'Hide the paths' : 'Show the paths'}
      </button>
      {open && (
        <div
          id={listId}
          tabIndex={0}
          role="region"
          aria-label="Assets and .meta files"
          className="max-h-48 overflow-y-auto border-t border-tone-warning/30 px-3 py-2 text-xs outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          {panel.lists.map((list) => (
            <div key={list.label} className="not-first:mt-2">
              <p className="font-medium">{list.label}:</p>
              <ul className="font-mono break-all">
                {list.paths.map((path) => (
                  <li key={path} className="py-0.5">
                    {path}
                  </li>
                ))}
              </ul>
              {list.more > 0 && <p className="italic">and {formatInteger(list.more)} more</p>}
            </div>
          ))}
        </div>
      )}
    </div>
  )
}
