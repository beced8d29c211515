// The screen of a batch's sync phase: one progress card for the whole
// batch (status, percentage, speed chart, four figures, the file being
// worked on), the current project for a batch of several, and the batch
// list. Cancelling asks first.
import { Copy, Cpu, File, HardDrive, LoaderCircle, Sparkles, Trash2, X } from 'lucide-react'
import { type ReactNode, useId, useRef, useState } from 'react'
import { BatchList } from '../batch/batch-list'
import type { BatchProgress, BatchState } from '../batch/batch-state'
import { SpeedChart } from '../components/speed-chart/speed-chart'
import { ConfirmDialog } from '../components/ui/alert-dialog'
import { Button } from '../components/ui/button'
import { Card } from '../components/ui/card'
import { Tip } from '../components/ui/tooltip'
import { cn } from '../lib/cn'
import { NOT_AVAILABLE, countWord, formatPercent } from '../lib/format'
import { ToneBadge } from '../components/badges'
import {
  type CurrentProjectStrip as StripModel,
  type StatusIcon,
  type SyncView,
  cancelConfirmText,
  overallProgress,
  progressValueText,
  syncRow,
  syncView,
  threadsTip,
} from './progress-model'
import { ScreenHeading } from '../components/ui/screen-heading'

export interface SyncingScreenProps {
  state: BatchState
  progress: BatchProgress
  onCancel(): void
  // The compact shut-down switch of the main screen.
  shutdownSwitch?: ReactNode
}

// The largest progress of this sync phase; a new phase starts again at 0.
function useOverallProgress(state: BatchState, fraction: number): number {
  const memory = useRef<{ phase: number | null; value: number }>({ phase: null, value: 0 })
  if (memory.current.phase !== state.syncStartedAt) memory.current = { phase: state.syncStartedAt, value: 0 }
  const value = overallProgress(memory.current.value, fraction, state.speedHistory.x)
  memory.current.value = value
  return value
}

const statusIcons: Record<StatusIcon, ReactNode> = {
  spinner: <LoaderCircle aria-hidden="true" className="size-4 animate-spin" />,
  trash: <Trash2 aria-hidden="true" className="size-4" />,
  copy: <Copy aria-hidden="true" className="size-4" />,
  sparkle: <Sparkles aria-hidden="true" className="size-4" />,
  drive: <HardDrive aria-hidden="true" className="size-4" />,
}

export function SyncingScreen({ state, progress, onCancel, shutdownSwitch }: SyncingScreenProps) {
  const headingId = useId()
  const [confirming, setConfirming] = useState(false)
  const view = syncView(state, progress)
  const overall = useOverallProgress(state, progress.fraction)
  const percent = Number.parseInt(formatPercent(overall), 10)

  return (
    <section aria-labelledby={headingId} className="mx-auto max-w-5xl space-y-4" data-slot="syncing-screen">
      <ScreenHeading id={headingId} className="sr-only">
        {view.heading}
      </ScreenHeading>
      <Card className="@container overflow-hidden" data-slot="progress-card">
        <div className="space-y-4 p-5">
          <div className="flex flex-wrap items-start justify-between gap-3">
            <div className="min-w-0 flex-1">
              <StatusText view={view} />
              <div className="mt-1 flex items-center gap-3">
                <p
                  className="flex items-baseline font-semibold tracking-tight tabular-nums"
                  data-slot="overall-percent"
                >
                  <span className="text-5xl leading-none">{percent}</span>
                  <span className="ml-0.5 text-2xl text-muted-foreground">%</span>
                </p>
                {view.errorCount > 0 && (
                  <ToneBadge tone="destructive" className="text-sm">
                    {countWord(view.errorCount, 'error')}
                  </ToneBadge>
                )}
              </div>
            </div>
            <div className="flex shrink-0 items-center gap-2">
              {shutdownSwitch}
              <Button
                variant="outline"
                size="sm"
                aria-label={view.cancelLabel}
                disabled={view.cancelling}
                onClick={() => setConfirming(true)}
              >
                <X aria-hidden="true" />
                Cancel
              </Button>
            </div>
          </div>
          <SpeedChart
            history={state.speedHistory}
            front={overall}
            projectNames={view.several ? view.projectNames : undefined}
            idle={view.speedIdle}
            valueText={progressValueText(overall, view)}
          />
          <Figures view={view} />
        </div>
        <CurrentFile view={view} />
      </Card>
      {view.currentProject && <CurrentProject strip={view.currentProject} />}
      {view.showList && <BatchList state={state} rowFor={syncRow} title="Projects in this batch" />}
      <CancelConfirmation
        open={confirming}
        onOpenChange={setConfirming}
        text={cancelConfirmText(view)}
        onConfirm={() => {
          setConfirming(false)
          onCancel()
        }}
      />
    </section>
  )
}

function StatusText({ view }: { view: SyncView }) {
  const { status } = view
  return (
    <p
      role="status"
      className="flex min-w-0 items-center gap-1.5 text-sm text-muted-foreground"
      data-slot="sync-status"
    >
      {statusIcons[status.icon]}
      {/* The flush's sentence is the one thing to read now: never cut it off. */}
      <span className={cn('min-w-0', status.icon === 'drive' ? 'break-words' : 'truncate')}>
        {status.text}
        {status.position}
        {status.name !== null && (
          <>
            {' · '}
            <span className="font-medium text-foreground">{status.name}</span>
          </>
        )}
      </span>
    </p>
  )
}

function Figures({ view }: { view: SyncView }) {
  return (
    <dl className="grid grid-cols-2 gap-x-6 gap-y-4 @min-[560px]:grid-cols-4" data-slot="figures">
      {view.figures.map((figure) => (
        <div key={figure.label} className="min-w-0" data-slot="figure">
          <dt className="flex items-center gap-1.5 text-xs text-muted-foreground">
            {figure.speedMark && <span aria-hidden="true" className="h-0.5 w-3 rounded-full bg-speed" />}
            {figure.label}
          </dt>
          <dd
            className={cn(
              'mt-0.5 truncate text-lg font-semibold tabular-nums',
              figure.valueMuted && 'font-medium text-muted-foreground',
            )}
          >
            {figure.value}
          </dd>
          <dd className="truncate text-xs text-muted-foreground tabular-nums">{figure.below}</dd>
        </div>
      ))}
    </dl>
  )
}

function CurrentFile({ view }: { view: SyncView }) {
  const file = view.currentFile
  return (
    <div className="flex items-center gap-3 border-t bg-muted/60 px-5 py-2 text-xs" data-slot="current-file">
      <File aria-hidden="true" className="size-3.5 shrink-0 text-muted-foreground" />
      {file ? (
        <Tip content={<span className="font-mono break-all">{file}</span>}>
          <span
            className="min-w-0 flex-1 truncate rounded-sm font-mono outline-none focus-visible:ring-2 focus-visible:ring-ring"
            tabIndex={0}
          >
            <span className="sr-only">Current file: </span>
            {file}
          </span>
        </Tip>
      ) : (
        <span className="min-w-0 flex-1 text-muted-foreground">{NOT_AVAILABLE}</span>
      )}
      {view.threads > 0 && (
        <Tip content={threadsTip(view.threads)}>
          <span
            tabIndex={0}
            className="inline-flex shrink-0 items-center gap-1 rounded-full border bg-card px-2 py-0.5 text-muted-foreground outline-none focus-visible:ring-2 focus-visible:ring-ring"
            data-slot="threads-pill"
          >
            <Cpu aria-hidden="true" className="size-3.5" />
            {countWord(view.threads, 'thread')}
          </span>
        </Tip>
      )}
    </div>
  )
}

function CurrentProject({ strip }: { strip: StripModel }) {
  const percent = Math.round(strip.fraction * 1000) / 10
  return (
    <Tip content={<span className="font-mono break-all">{strip.target}</span>}>
      <Card
        role="group"
        tabIndex={0}
        aria-label={`Current project: ${strip.name}`}
        className="space-y-2 px-4 py-3 outline-none focus-visible:ring-2 focus-visible:ring-ring"
        data-slot="current-project"
      >
        <div className="flex items-baseline gap-2 text-sm">
          <span className="min-w-0 flex-1 truncate">
            <span className="text-xs font-medium tracking-wide text-muted-foreground uppercase">Current project</span>
            {' · '}
            <span className="font-semibold">{strip.name}</span>
          </span>
          <span className={cn('shrink-0 text-xs tabular-nums', !strip.running && 'text-muted-foreground')}>
            {strip.right}
          </span>
        </div>
        <div
          role="progressbar"
          aria-label={`Progress of ${strip.name}`}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Number.parseInt(formatPercent(strip.fraction), 10)}
          className="h-1.5 overflow-hidden rounded-full bg-muted"
        >
          <div className="h-full rounded-full bg-speed" style={{ width: `${percent}%` }} />
        </div>
        <p className="truncate text-xs text-muted-foreground tabular-nums">{strip.line}</p>
      </Card>
    </Tip>
  )
}

function CancelConfirmation({
  open,
  onOpenChange,
  text,
  onConfirm,
}: {
  open: boolean
  onOpenChange(open: boolean): void
  text: string
  onConfirm(): void
}) {
  return (
    <ConfirmDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Cancel the sync?"
      description={text}
      cancelLabel="Keep syncing"
      confirmLabel="Cancel sync"
      destructive
      onConfirm={onConfirm}
    />
  )
}
