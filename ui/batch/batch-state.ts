// The batch as the screens see it: one record replaced as a whole on every
// change, the terms derived from its items, the work a plan stands for and
// the progress of the whole batch's sync.
import { type SpeedHistory, createSpeedHistory } from '../lib/speed-history'
import type { PlanSummary, ScanProgress, SyncProgress, SyncResult, SyncScope } from '../lib/client/types'
import { countWord, formatPercent } from '../lib/format'
import type { Outcome, RunOutcome } from '../lib/vocabulary'
import { PRODUCT } from '../lib/product'

export type BatchPhase = 'idle' | 'preflight' | 'scanning' | 'preview' | 'syncing' | 'report' | 'error'
export type ItemScanState = 'pending' | 'scanning' | 'scanned' | 'failed' | 'cancelled' | 'skipped'
export type ItemRunState = 'none' | 'pending' | 'running' | 'done' | 'failed' | 'notRun'

// Another project of the batch changes this one's source.
export interface CrossProjectWarning {
  byId: string
  message: string
}

export interface BatchItem {
  projectId: string
  name: string
  source: string
  target: string
  scope: SyncScope
  skipReason: string | null
  warnings: CrossProjectWarning[]
  scan: ItemScanState
  scanProgress: ScanProgress | null
  scanStartedAt: number | null
  scanError: string | null
  plan: PlanSummary | null
  include: boolean
  run: ItemRunState
  syncProgress: SyncProgress | null
  report: SyncResult | null
  runError: string | null
}

export interface BatchState {
  phase: BatchPhase
  autoSync: boolean
  chosenIds: string[]
  items: BatchItem[]
  currentId: string | null
  currentOpId: number | null
  // The last non-zero work rate seen outside a deleting phase.
  lastCostPerSec: number
  cancelling: boolean
  speedHistory: SpeedHistory
  startedAt: number
  syncStartedAt: number | null
  finishedAt: number | null
  error: string | null
}

export interface BatchProgress {
  fraction: number
  totalBytes: number
  doneBytes: number
  totalFiles: number
  doneFiles: number
  etaSecs: number | null
  position: number // 1-based: the running or next project
  count: number // projects in the sync
  finished: number // projects that ended
}

export function idleBatchState(): BatchState {
  return {
    phase: 'idle',
    autoSync: false,
    chosenIds: [],
    items: [],
    currentId: null,
    currentOpId: null,
    lastCostPerSec: 0,
    cancelling: false,
    speedHistory: createSpeedHistory(),
    startedAt: 0,
    syncStartedAt: null,
    finishedAt: null,
    error: null,
  }
}

// An item as the checks make it: waiting for its scan, nothing planned or run.
export function newBatchItem(fields: Pick<BatchItem, 'projectId' | 'name' | 'source' | 'target' | 'scope'>): BatchItem {
  return {
    ...fields,
    skipReason: null,
    warnings: [],
    scan: 'pending',
    scanProgress: null,
    scanStartedAt: null,
    scanError: null,
    plan: null,
    include: false,
    run: 'none',
    syncProgress: null,
    report: null,
    runError: null,
  }
}

// ---- Derived terms -----------------------------------------------------------

export function isBusy(state: Pick<BatchState, 'phase'>): boolean {
  return state.phase === 'preflight' || state.phase === 'scanning' || state.phase === 'syncing'
}

export function planHasChanges(plan: Pick<PlanSummary, 'totalEntries'> | null | undefined): boolean {
  return plan !== null && plan !== undefined && plan.totalEntries > 0
}

export function isSyncable(item: Pick<BatchItem, 'scan' | 'plan'>): boolean {
  return item.scan === 'scanned' && planHasChanges(item.plan)
}

export function isIncluded(item: Pick<BatchItem, 'scan' | 'plan' | 'include'>): boolean {
  return isSyncable(item) && item.include
}

export function isStillRelevant(item: BatchItem): boolean {
  if (item.scan === 'pending' || item.scan === 'scanning') return true
  return isIncluded(item) && item.run !== 'notRun'
}

// A warning counts only while the project that causes it may still change
// this one's source: it is outside the batch or still on its way to a sync.
export function visibleWarnings(state: Pick<BatchState, 'items'>, item: BatchItem): CrossProjectWarning[] {
  return item.warnings.filter((warning) => {
    const by = state.items.find((other) => other.projectId === warning.byId)
    return by === undefined || isStillRelevant(by)
  })
}

// The items whose run is not `none`: the projects of the sync phase.
export function syncingItems(state: Pick<BatchState, 'items'>): BatchItem[] {
  return state.items.filter((item) => item.run !== 'none')
}

// ---- Work cost ---------------------------------------------------------------

// What one file or folder operation is worth in bytes of work.
export const WORK_COST_PER_OPERATION = 65_536

type PlanCounts = Pick<PlanSummary, 'totalBytes' | 'copy' | 'update' | 'verify' | 'delete'>

export function planOperations(plan: PlanCounts): number {
  return plan.copy.files + plan.update.files + plan.verify.files + plan.delete.files + plan.delete.dirs
}

export function planCost(plan: PlanCounts): number {
  return plan.totalBytes + WORK_COST_PER_OPERATION * planOperations(plan)
}

function planFileCount(plan: PlanCounts): number {
  return plan.copy.files + plan.update.files + plan.verify.files
}

// The work done so far by the running project. Before its first progress
// report nothing is done: counting its deletions as done then would make
// the batch's percentage jump ahead and fall back once deleting starts.
export function runningDoneCost(plan: PlanCounts, payload: SyncProgress | null, cost: number): number {
  if (payload === null) return 0
  const deleting = payload.phase === 'deleting'
  const deletions = plan.delete.files + plan.delete.dirs
  const deleteShare = payload.deleteTotal > 0 ? Math.min(1, payload.deleteDone / payload.deleteTotal) : deleting ? 0 : 1
  const deletePart = deletions * WORK_COST_PER_OPERATION * deleteShare
  const copyPart = deleting
    ? 0
    : Math.min(payload.doneBytes, payload.totalBytes) +
      WORK_COST_PER_OPERATION * Math.min(payload.doneFiles, payload.totalFiles)
  return Math.min(cost, Math.max(0, deletePart + copyPart))
}

function positive(value: number | null | undefined): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0
}

// The progress of the whole sync phase, weighted by each plan's work, so a
// small and a large project advance in proportion and empty files count.
export function batchProgress(state: Pick<BatchState, 'items' | 'lastCostPerSec'>): BatchProgress {
  const progress: BatchProgress = {
    fraction: 0,
    totalBytes: 0,
    doneBytes: 0,
    totalFiles: 0,
    doneFiles: 0,
    etaSecs: null,
    position: 0,
    count: 0,
    finished: 0,
  }
  let totalCost = 0
  let doneCost = 0
  let pendingCost = 0
  let running: { remaining: number; payload: SyncProgress | null } | null = null

  const items = state.items.filter((item) => item.run !== 'none' && item.plan !== null)
  progress.count = items.length
  items.forEach((item, index) => {
    const plan = item.plan!
    const cost = planCost(plan)
    const payload = item.syncProgress
    const files = payload !== null ? payload.totalFiles : planFileCount(plan)
    totalCost += cost
    progress.totalBytes += plan.totalBytes
    progress.totalFiles += files
    if (item.run === 'done' || item.run === 'failed' || item.run === 'notRun') {
      progress.finished += 1
      doneCost += cost
      progress.doneBytes += plan.totalBytes
      progress.doneFiles += files
    } else if (item.run === 'running') {
      progress.position = index + 1
      const done = runningDoneCost(plan, payload, cost)
      doneCost += done
      if (payload !== null) {
        progress.doneBytes += Math.max(0, Math.min(payload.doneBytes, payload.totalBytes))
        progress.doneFiles += Math.max(0, Math.min(payload.doneFiles, files))
      }
      running = { remaining: Math.max(0, cost - done), payload }
    } else {
      pendingCost += cost
    }
  })

  const allFinished = progress.finished === progress.count
  if (running === null && !allFinished) progress.position = progress.finished + 1
  if (allFinished) progress.position = progress.count
  if (totalCost > 0) progress.fraction = Math.min(1, doneCost / totalCost)
  else progress.fraction = progress.count > 0 ? progress.finished / progress.count : 0

  if (!allFinished) progress.etaSecs = timeLeft(running, pendingCost, state.lastCostPerSec)
  return progress
}

function timeLeft(
  running: { remaining: number; payload: SyncProgress | null } | null,
  pendingCost: number,
  lastCostPerSec: number,
): number | null {
  const payload = running?.payload ?? null
  const rate =
    payload !== null && positive(payload.costPerSec) && payload.phase !== 'deleting'
      ? payload.costPerSec
      : positive(lastCostPerSec)
        ? lastCostPerSec
        : null
  if (rate !== null) return ((running?.remaining ?? 0) + pendingCost) / rate
  // The core's own estimate covers only its project: usable for the last one.
  if (payload !== null && payload.phase === 'copying' && pendingCost === 0 && positive(payload.etaSecs)) {
    return payload.etaSecs
  }
  return null
}

// ---- Outcomes ----------------------------------------------------------------

// The larger of the counted errors and the listed ones.
export function resultErrorCount(result: Pick<SyncResult, 'errorCount' | 'errors'>): number {
  return Math.max(result.errorCount, result.errors.length)
}

export function resultOutcome(result: SyncResult, plan: Pick<PlanSummary, 'warnings'> | null): RunOutcome {
  if (result.cancelled) return 'cancelled'
  if (resultErrorCount(result) > 0) return 'partial'
  if (plan !== null && plan.warnings.length > 0) return 'warnings'
  return 'success'
}

// How one project of the batch ended (or stands).
export function itemOutcome(item: BatchItem): Outcome {
  if (item.skipReason !== null || item.scan === 'skipped') return 'skipped'
  if (item.scan === 'failed') return 'failed'
  if (item.scan === 'cancelled') return 'cancelled'
  if (item.run === 'done' && item.report !== null) return resultOutcome(item.report, item.plan)
  if (item.run === 'failed') return 'failed'
  if (item.run === 'notRun') return 'notRun'
  if (item.scan === 'scanned' && item.plan !== null && item.run === 'none') {
    return planHasChanges(item.plan) ? 'excluded' : 'inSync'
  }
  return 'pending'
}

// ---- Window title and announcements -----------------------------------------

function notSkipped(state: Pick<BatchState, 'items'>): BatchItem[] {
  return state.items.filter((item) => item.scan !== 'skipped')
}

// `syncFraction` is the largest batch fraction seen in this sync phase, so
// the title never goes back.
export function batchTitle(state: Pick<BatchState, 'phase' | 'items'>, syncFraction: number): string {
  switch (state.phase) {
    case 'preflight':
      return `Checking… — ${PRODUCT.name}`
    case 'scanning': {
      const scanned = notSkipped(state)
      if (scanned.length <= 1) return `Scanning… — ${PRODUCT.name}`
      const ended = scanned.filter((item) => item.scan !== 'pending' && item.scan !== 'scanning').length
      return `Scanning ${Math.min(scanned.length, ended + 1)}/${scanned.length} — ${PRODUCT.name}`
    }
    case 'syncing':
      return `${formatPercent(syncFraction)} — ${PRODUCT.name}`
    default:
      return PRODUCT.name
  }
}

// What assistive technology is told when the phase changes ('' for idle).
export function phaseAnnouncement(state: BatchState): string {
  switch (state.phase) {
    case 'preflight':
      return `Checking ${countWord(state.chosenIds.length, 'project')}`
    case 'scanning':
      return `Scanning ${countWord(notSkipped(state).length, 'project')}`
    case 'preview': {
      const included = state.items.filter(isIncluded).length
      return included > 0
        ? `Preview ready: ${countWord(included, 'project')} with changes`
        : 'Preview ready: nothing to sync'
    }
    case 'syncing':
      return `Syncing ${countWord(syncingItems(state).length, 'project')}`
    case 'report': {
      const outcomes = state.items.map(itemOutcome)
      const count = (...kinds: Outcome[]) => outcomes.filter((outcome) => kinds.includes(outcome)).length
      const inSync = count('success', 'warnings', 'inSync')
      const problems = count('partial', 'failed')
      return `Sync finished: ${inSync} in sync, ${problems} with problems, ${count('skipped')} skipped`
    }
    case 'error':
      return `Something went wrong: ${state.error ?? ''}`
    default:
      return ''
  }
}
