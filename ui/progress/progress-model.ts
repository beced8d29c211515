// What the syncing screen shows, computed from the batch state: the status
// line, the figures, the strips and the rows of the batch list. Plain
// functions, so every text is tested without drawing.
import {
  type BatchItem,
  type BatchProgress,
  type BatchState,
  itemOutcome,
  resultErrorCount,
  syncingItems,
} from '../batch/batch-state'
import { averageSpeed, elapsed, hasLiveReading } from '../lib/speed-history'
import type { SyncProgress } from '../lib/client/types'
import {
  NOT_AVAILABLE,
  countWord,
  formatDurationMs,
  formatInteger,
  formatPercent,
  formatRate,
  formatSize,
  formatTimeLeft,
} from '../lib/format'
import { OUTCOMES, type Outcome } from '../lib/vocabulary'
import type { BatchRowView } from '../batch/batch-list'

const share = (done: number, total: number) => Math.min(1, done / total)

// How far one project's sync is, 0..1, from its last payload.
export function projectFraction(payload: SyncProgress): number {
  if (payload.phase === 'deleting' && payload.deleteTotal > 0) return share(payload.deleteDone, payload.deleteTotal)
  if (payload.totalBytes > 0) return share(payload.doneBytes, payload.totalBytes)
  if (payload.totalFiles > 0) return share(payload.doneFiles, payload.totalFiles)
  if (payload.deleteTotal > 0) return share(payload.deleteDone, payload.deleteTotal)
  return 0
}

export function isDeletingWithTotal(payload: SyncProgress | null): boolean {
  return payload !== null && payload.phase === 'deleting' && payload.deleteTotal > 0
}

// The percentage never goes back within one sync phase.
export function overallProgress(previous: number, fraction: number, front: number): number {
  const finite = (value: number) => (Number.isFinite(value) ? value : 0)
  return Math.min(1, Math.max(finite(previous), finite(fraction), finite(front), 0))
}

export type StatusIcon = 'spinner' | 'trash' | 'copy' | 'sparkle' | 'drive'

// What the final flush of the target's file system says: the sync is only
// done, and the drive safe to remove, once it ends.
export const FLUSHING_TEXT = 'Writing everything to the drive — safe to remove it when this finishes'

export function isFlushing(payload: SyncProgress | null): boolean {
  return payload !== null && payload.phase === 'finalizing' && payload.flushing === true
}

export interface StatusLine {
  icon: StatusIcon
  text: string
  // " · Project {position} of {count}" for a batch of several.
  position: string | null
  // The current project's name, for a batch of several.
  name: string | null
}

export interface Figure {
  label: string
  value: string
  valueMuted: boolean
  below: string
  // The speed figure carries a short line in the chart's colour.
  speedMark: boolean
}

export interface CurrentProjectStrip {
  name: string
  target: string
  running: boolean
  fraction: number
  right: string
  line: string
}

export interface SyncView {
  several: boolean
  heading: string
  status: StatusLine
  errorCount: number
  cancelling: boolean
  cancelLabel: string
  // The running project's last payload.
  payload: SyncProgress | null
  speedIdle: boolean
  // The current speed as a rate, when it is worth showing.
  speed: string | null
  etaSecs: number | null
  figures: Figure[]
  currentFile: string | null
  threads: number
  currentProject: CurrentProjectStrip | null
  projectNames: string[]
  pendingCount: number
  showList: boolean
}

function statusLine(
  state: BatchState,
  running: BatchItem | undefined,
  current: BatchItem | undefined,
  progress: BatchProgress,
  several: boolean,
): StatusLine {
  const payload = running?.syncProgress ?? null
  let icon: StatusIcon
  let text: string
  if (state.cancelling) [icon, text] = ['spinner', 'Cancelling…']
  else if (payload?.phase === 'deleting') [icon, text] = ['trash', 'Deleting…']
  else if (payload?.phase === 'copying') [icon, text] = ['copy', 'Copying…']
  else if (isFlushing(payload)) [icon, text] = ['drive', FLUSHING_TEXT]
  else if (payload?.phase === 'finalizing') [icon, text] = ['sparkle', 'Finalizing…']
  else [icon, text] = ['spinner', current ? 'Preparing…' : 'Finishing…']
  return {
    icon,
    text,
    position: several ? ` · Project ${progress.position} of ${progress.count}` : null,
    name: several && current ? current.name : null,
  }
}

function finishedErrors(items: readonly BatchItem[]): number {
  return items.reduce((sum, item) => sum + (item.run === 'done' && item.report ? resultErrorCount(item.report) : 0), 0)
}

function figures(
  state: BatchState,
  progress: BatchProgress,
  payload: SyncProgress | null,
  speed: string | null,
): Figure[] {
  const history = state.speedHistory
  const average = averageSpeed(history)
  const deleting = isDeletingWithTotal(payload)
  return [
    {
      label: 'Speed',
      value: speed ?? NOT_AVAILABLE,
      valueMuted: false,
      below: `avg ${average === null ? NOT_AVAILABLE : formatRate(average)}`,
      speedMark: true,
    },
    {
      label: 'Transferred',
      value: formatSize(progress.doneBytes),
      valueMuted: false,
      below: `of ${formatSize(progress.totalBytes)}`,
      speedMark: false,
    },
    deleting
      ? {
          label: 'Deleted items',
          value: formatInteger(Math.min(payload!.deleteDone, payload!.deleteTotal)),
          valueMuted: false,
          below: `of ${formatInteger(payload!.deleteTotal)}`,
          speedMark: false,
        }
      : {
          label: 'Files',
          value: formatInteger(progress.doneFiles),
          valueMuted: false,
          below: `of ${formatInteger(progress.totalFiles)}`,
          speedMark: false,
        },
    {
      label: 'Time left',
      // A flush has no estimate; the elapsed time below keeps moving.
      value: isFlushing(payload)
        ? 'Writing…'
        : progress.etaSecs === null
          ? 'Estimating…'
          : formatTimeLeft(progress.etaSecs),
      valueMuted: progress.etaSecs === null || isFlushing(payload),
      below: `elapsed ${history.samples > 0 ? formatDurationMs(elapsed(history)) : NOT_AVAILABLE}`,
      speedMark: false,
    },
  ]
}

function currentProjectStrip(item: BatchItem): CurrentProjectStrip {
  const payload = item.run === 'running' ? item.syncProgress : null
  const running = item.run === 'running'
  const fraction = payload ? projectFraction(payload) : 0
  let line: string
  if (payload && isDeletingWithTotal(payload)) {
    line = `Deleting · ${formatInteger(Math.min(payload.deleteDone, payload.deleteTotal))} of ${countWord(payload.deleteTotal, 'item')}`
  } else {
    const totalBytes = payload?.totalBytes ?? item.plan?.totalBytes ?? 0
    const files = payload ? countWord(payload.totalFiles, 'file') : '… files'
    line = `${formatSize(payload?.doneBytes ?? 0)} of ${formatSize(totalBytes)} · ${formatInteger(payload?.doneFiles ?? 0)} of ${files}`
  }
  return {
    name: item.name,
    target: item.target,
    running,
    fraction,
    right: running ? formatPercent(fraction) : 'Waiting',
    line,
  }
}

export function syncView(state: BatchState, progress: BatchProgress): SyncView {
  const syncing = syncingItems(state)
  const several = syncing.length > 1
  const running = state.items.find((item) => item.run === 'running')
  const current = running ?? state.items.find((item) => item.run === 'pending')
  const payload = running?.syncProgress ?? null
  const showSpeed = payload !== null && !isDeletingWithTotal(payload) && hasLiveReading(state.speedHistory)
  const speed = showSpeed ? formatRate(state.speedHistory.current) : null
  return {
    several,
    heading: several ? `Syncing ${countWord(syncing.length, 'project')}` : 'Syncing',
    status: statusLine(state, running, current, progress, several),
    errorCount: finishedErrors(state.items) + (payload?.errors ?? 0),
    cancelling: state.cancelling,
    cancelLabel: several ? 'Cancel the batch sync' : 'Cancel sync',
    payload,
    speedIdle: payload === null || isDeletingWithTotal(payload) || payload.phase === 'finalizing',
    speed,
    etaSecs: progress.etaSecs,
    figures: figures(state, progress, payload, speed),
    currentFile: payload?.currentFile ?? null,
    threads: payload?.threads ?? 0,
    currentProject: several && current ? currentProjectStrip(current) : null,
    projectNames: syncing.map((item) => item.name),
    pendingCount: state.items.filter((item) => item.run === 'pending').length,
    showList: state.items.length > 1,
  }
}

// What assistive technology reads as the chart's value.
export function progressValueText(
  overall: number,
  view: Pick<SyncView, 'speed' | 'etaSecs'> & Partial<Pick<SyncView, 'payload'>>,
): string {
  const parts = [`${Number.parseInt(formatPercent(overall), 10)} %`]
  if (isFlushing(view.payload ?? null)) return [...parts, 'writing everything to the drive'].join(', ')
  if (view.speed !== null) parts.push(view.speed)
  parts.push(view.etaSecs === null ? 'estimating time left' : `about ${formatTimeLeft(view.etaSecs)} left`)
  return parts.join(', ')
}

export function threadsTip(threads: number): string {
  return threads === 1
    ? 'Single-threaded: one file at a time'
    : `${threads} worker threads copy, verify and delete in parallel`
}

export function cancelConfirmText(view: Pick<SyncView, 'several' | 'pendingCount'>): string {
  if (!view.several) {
    return 'Files already copied or deleted stay that way, so the target will be partially synced. Scan again later to finish the job.'
  }
  const remaining = view.pendingCount > 0 ? `; the remaining ${countWord(view.pendingCount, 'project')} won't run` : ''
  return `The current project stops and stays partially synced${remaining}. Scan again later to finish the job.`
}

// ---- Rows of the batch list -------------------------------------------------------

function outcomeRow(outcome: Outcome, text: string, extra: Partial<BatchRowView> = {}): BatchRowView {
  const { icon, tone, label } = OUTCOMES[outcome]
  return { icon, iconTone: tone, label, text, ...extra }
}

const NONE_TEXTS: Partial<Record<Outcome, string>> = {
  inSync: 'Already in sync',
  skipped: 'Skipped',
  failed: 'Scan failed',
  excluded: 'Not included',
}

// A row of the batch list by the item's sync state.
export function syncRow(item: BatchItem): BatchRowView {
  switch (item.run) {
    case 'pending':
      return outcomeRow('pending', 'Waiting', { label: 'Waiting' })
    case 'notRun':
      return outcomeRow('notRun', 'Not run')
    case 'running':
      return {
        icon: 'spinner',
        iconTone: 'muted',
        label: 'Syncing',
        text: item.syncProgress ? `Syncing · ${formatPercent(projectFraction(item.syncProgress))}` : 'Starting…',
        active: true,
      }
    case 'done': {
      const outcome = itemOutcome(item)
      const errors = item.report ? resultErrorCount(item.report) : 0
      if (item.report?.cancelled) return outcomeRow(outcome, 'Cancelled')
      if (errors > 0) return outcomeRow(outcome, countWord(errors, 'error'), { textTone: 'destructive' })
      return outcomeRow(outcome, 'Done')
    }
    case 'failed':
      return outcomeRow('failed', 'Failed', {
        textTone: 'destructive',
        detail: item.runError,
        detailTone: 'destructive',
      })
    case 'none': {
      const outcome = itemOutcome(item)
      const failed = outcome === 'failed'
      return outcomeRow(outcome, NONE_TEXTS[outcome] ?? NOT_AVAILABLE, {
        textTone: failed ? 'destructive' : undefined,
        detail: item.skipReason ?? item.scanError,
        detailTone: failed ? 'destructive' : undefined,
      })
    }
  }
}
