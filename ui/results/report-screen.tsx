// The report of a finished batch: how it went as a whole, its totals, one
// row per project that opens to the project's figures, errors and scan
// warnings, then "Scan again" / "Rescan these projects" and "Done".
import { ChevronRight, RotateCw, Undo2 } from 'lucide-react'
import { useId, useState } from 'react'
import { type BatchItem, type BatchState, itemOutcome, resultErrorCount, visibleWarnings } from '../batch/batch-state'
import { Button } from '../components/ui/button'
import { Card } from '../components/ui/card'
import { Tip } from '../components/ui/tooltip'
import type { SyncError, SyncResult } from '../lib/client/types'
import { cn } from '../lib/cn'
import { countWord } from '../lib/format'
import { PathDisplay } from '../components/path-display'
import { OUTCOMES, toneBorder, toneText } from '../lib/vocabulary'
import { OutcomeBadge, OutcomeIcon } from '../components/badges'
import { WarningsPanel } from '../batch/warnings-panel'
import { batchSummary } from './batch-summary'
import { FigureGrid } from './figure-grid'
import {
  type MoveFallbacks,
  batchFigures,
  detailFigures,
  itemResult,
  listedErrors,
  moreErrorsLine,
  moveFallbacks,
  rowLine,
} from './report-model'
import { reportHeadline } from './result-texts'
import { ScreenHeading } from '../components/ui/screen-heading'
import { undoTexts } from '../undo'

// "Undo this sync" of a project whose sync kept a run; runs already undone
// say so instead.
export interface ReportUndo {
  start(item: BatchItem, runId: string): void
  undone: ReadonlySet<string>
}

export interface ReportScreenProps {
  state: BatchState
  onRescan(): void
  onDone(): void
  undo?: ReportUndo
}

export function ReportScreen({ state, onRescan, onDone, undo }: ReportScreenProps) {
  const headingId = useId()
  const summary = batchSummary(state)
  const headline = reportHeadline(summary, state.items.length)
  const several = state.items.length > 1
  return (
    <section aria-labelledby={headingId} className="mx-auto max-w-5xl space-y-4" data-slot="report-screen">
      <Card className="flex items-center gap-4 p-5">
        <OutcomeBadge outcome={summary.outcome} className="size-12 [&_svg]:size-6" />
        <div className="min-w-0">
          <ScreenHeading id={headingId} className="text-lg font-semibold">
            {headline.title}
          </ScreenHeading>
          <p className="text-sm text-muted-foreground">{headline.text}</p>
        </div>
      </Card>
      {several && <FigureGrid figures={batchFigures(summary)} />}
      <Card className="overflow-hidden">
        <ul className="divide-y" aria-label="Projects">
          {state.items.map((item) => (
            <ReportRow key={item.projectId} item={item} state={state} startOpen={!several} undo={undo} />
          ))}
        </ul>
      </Card>
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onRescan}>
          <RotateCw aria-hidden="true" />
          {several ? 'Rescan these projects' : 'Scan again'}
        </Button>
        <Button onClick={onDone}>Done</Button>
      </div>
    </section>
  )
}

function ReportRow({
  item,
  state,
  startOpen,
  undo,
}: {
  item: BatchItem
  state: BatchState
  startOpen: boolean
  undo?: ReportUndo
}) {
  const result = itemResult(item)
  const [open, setOpen] = useState(startOpen && result !== null)
  const detailsId = useId()
  const outcome = itemOutcome(item)
  const info = OUTCOMES[outcome]
  const line = rowLine(item)
  return (
    <li data-slot="report-row" data-outcome={outcome}>
      <button
        type="button"
        disabled={!result}
        aria-expanded={result ? open : undefined}
        aria-controls={result && open ? detailsId : undefined}
        onClick={() => setOpen((was) => !was)}
        className="flex w-full items-start gap-3 px-4 py-3 text-left outline-none hover:bg-accent/50 focus-visible:bg-accent/50 focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-inset disabled:hover:bg-transparent"
      >
        <ChevronRight
          aria-hidden="true"
          className={cn(
            'mt-0.5 size-4 shrink-0 text-muted-foreground transition-transform',
            !result && 'invisible',
            open && 'rotate-90',
          )}
        />
        {/* The label at the right names the outcome. */}
        <span aria-hidden="true" className="mt-0.5 inline-flex">
          <OutcomeIcon outcome={outcome} />
        </span>
        <span className="min-w-0 flex-1">
          <Tip content={item.name}>
            <span className="block truncate text-sm font-medium">{item.name}</span>
          </Tip>
          {line && <span className="block text-xs break-words text-muted-foreground">{line}</span>}
        </span>
        <span className={cn('shrink-0 text-xs font-medium', toneText[info.tone])}>{info.label}</span>
      </button>
      {visibleWarnings(state, item).map((warning) => (
        <p key={warning.byId + warning.message} className="px-4 pb-2 pl-[4.25rem] text-xs text-tone-warning">
          {warning.message}.
        </p>
      ))}
      {result && open && <Details id={detailsId} item={item} result={result} undo={undo} />}
    </li>
  )
}

function UndoThisSync({ item, runId, undo }: { item: BatchItem; runId: string; undo: ReportUndo }) {
  const undone = undo.undone.has(runId)
  return (
    <Button
      variant="outline"
      size="sm"
      className="ml-auto"
      data-slot="undo-this-sync"
      disabled={undone}
      aria-label={undone ? `${item.name}: ${undoTexts.UNDONE_LABEL}` : `${undoTexts.UNDO_THIS_SYNC}: ${item.name}`}
      onClick={() => undo.start(item, runId)}
    >
      <Undo2 aria-hidden="true" />
      {undone ? undoTexts.UNDONE_LABEL : undoTexts.UNDO_THIS_SYNC}
    </Button>
  )
}

function Details({ id, item, result, undo }: { id: string; item: BatchItem; result: SyncResult; undo?: ReportUndo }) {
  const warnings = item.plan?.warnings ?? []
  const keptRun = result.keptRun ?? null
  const fallbacks = moveFallbacks(result)
  return (
    <div id={id} className="space-y-3 border-t bg-muted/40 px-4 py-3 sm:pl-[4.25rem]" data-slot="report-details">
      <div className="flex min-w-0 items-center gap-1 text-xs">
        <span className="shrink-0 text-muted-foreground">Target: </span>
        <PathDisplay path={item.target} />
        {undo && keptRun !== null && <UndoThisSync item={item} runId={keptRun} undo={undo} />}
      </div>
      <FigureGrid figures={detailFigures(result)} />
      {resultErrorCount(result) > 0 && <ErrorList result={result} name={item.name} />}
      {fallbacks && <MoveFallbackList fallbacks={fallbacks} name={item.name} />}
      <WarningsPanel warnings={warnings} />
    </div>
  )
}

const SCROLL_AFTER = 6

// Paths with what happened to each, under a heading in the list's tone (the
// heading says what the list is; the colour only repeats it).
function PathMessageList({
  tone,
  title,
  entries,
  more,
  label,
  slot,
}: {
  tone: 'destructive' | 'warning'
  title: string
  entries: readonly SyncError[]
  more: string | null
  label: string
  slot: string
}) {
  const scrolls = entries.length > SCROLL_AFTER
  return (
    <div className={cn('rounded-lg border bg-card', toneBorder[tone])} data-slot={`${slot}-list`}>
      <h4 className={cn('border-b px-3 py-2 text-sm font-semibold', toneBorder[tone], toneText[tone])}>{title}</h4>
      <ul
        className={cn(
          'divide-y',
          scrolls && 'h-72 overflow-y-auto outline-none focus-visible:ring-2 focus-visible:ring-ring',
        )}
        {...(scrolls ? { tabIndex: 0, 'aria-label': label } : {})}
      >
        {entries.map((entry, i) => (
          <li key={i} className="px-3 py-1.5" data-slot={`${slot}-entry`}>
            {/* A plain title: up to 200 of these, each a tooltip of its own would weigh on the page. */}
            <span className="block truncate font-mono text-xs" title={entry.path || 'Sync'}>
              {entry.path || 'Sync'}
            </span>
            <span className="block text-xs break-words text-muted-foreground">{entry.message}</span>
          </li>
        ))}
      </ul>
      {more && <p className="border-t px-3 py-1.5 text-xs text-muted-foreground">{more}</p>}
    </div>
  )
}

function ErrorList({ result, name }: { result: SyncResult; name: string }) {
  return (
    <PathMessageList
      tone="destructive"
      title={countWord(resultErrorCount(result), 'error')}
      entries={listedErrors(result)}
      more={moreErrorsLine(result)}
      label={`Errors of ${name}`}
      slot="error"
    />
  )
}

function MoveFallbackList({ fallbacks, name }: { fallbacks: MoveFallbacks; name: string }) {
  return (
    <PathMessageList
      tone="warning"
      title={fallbacks.title}
      entries={fallbacks.listed}
      more={fallbacks.more}
      label={`Moves of ${name} copied instead`}
      slot="move-fallback"
    />
  )
}
