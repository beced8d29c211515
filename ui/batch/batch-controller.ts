// The batch controller: checks the chosen projects' folders, scans them one
// after another, shows the preview (or syncs at once for a batch started
// "now"), syncs the included projects one after another, and routes the
// core's progress events to the project they belong to. Screens subscribe
// to it; it holds no React.
//
// Three rules keep it honest:
// - every asynchronous step remembers the generation it began in and does
//   nothing when the batch was closed or replaced meanwhile (a plan that
//   arrives that late is discarded at once);
// - an event is taken only when its opId is that of the running operation;
// - every plan the core stores for a batch is either run or discarded, in
//   one discard_plans call per exit, never twice;
// - a plan the core judged a mass deletion (an empty or wrong source that
//   would empty a good target) never runs unless the user acknowledged it:
//   a batch started "now" shows the review instead of syncing, and
//   startSync refuses while such an included plan is not acknowledged.
import { type SpeedHistory, addSample, createSpeedHistory, endProject, speedReading } from '../lib/speed-history'
import type { BackendEventHandlers } from '../lib/client/events'
import { errorText, isCancellation } from '../lib/client/errors'
import { createListeners } from '../lib/shared-value'
import type { ScanRequest, SyncRequest, ThreadsArgument } from '../lib/client/commands'
import type { PlanSummary, ProjectInfo, ScanProgress, SyncProgress, SyncResult } from '../lib/client/types'
import type { ProjectRecord } from '../lib/records'
import { checkedItems, inspectFolders } from './batch-checks'
import {
  type BatchItem,
  type BatchProgress,
  type BatchState,
  batchProgress,
  batchTitle,
  idleBatchState,
  isBusy,
  isIncluded,
  isSyncable,
  phaseAnnouncement,
  syncingItems,
} from './batch-state'

export interface BatchClient {
  inspectProject(path: string): Promise<ProjectInfo>
  scan(request: ScanRequest): Promise<PlanSummary>
  runSync(request: SyncRequest): Promise<SyncResult>
  discardPlans(planIds: number[]): Promise<void>
  cancelOperation(opId: number): Promise<void>
  subscribeBackendEvents(handlers: BackendEventHandlers): () => void
}

export interface ScanCancelled {
  autoSync: boolean
  previewShown: boolean
}

export interface BatchNotifications {
  onFinished?(state: BatchState): void
  onScanFailed?(projectId: string): void
  onScanCancelled?(event: ScanCancelled): void
  onFailed?(error: string): void
  // A batch started "now" stopped at the review: these items' plans would
  // delete most of their targets.
  onSyncHeld?(items: readonly BatchItem[]): void
}

// One counter for the whole run of the application, shared by scans and
// syncs, so an identifier is never reused.
export interface OperationCounter {
  next(): number
  current(): number
}

export function createOperationCounter(): OperationCounter {
  let value = 0
  return { next: () => ++value, current: () => value }
}

export const pageOperationCounter: OperationCounter = createOperationCounter()

export interface BatchControllerDeps extends BatchNotifications {
  client: BatchClient
  getProjects(): readonly ProjectRecord[]
  getThreads(): ThreadsArgument
  // The kept-run limits every sync passes on (the core's defaults without).
  getKeepLimits?(): { keepRuns: number; keepDays: number }
  // Sets the window's and the document's title; failures are its own.
  setTitle?(title: string): void
  // Reads a phase change out to assistive technology (a polite live region).
  announce?(text: string): void
  operations?: OperationCounter
  now?(): number
  warn?(message: string, error: unknown): void
}

export interface BatchController {
  get(): BatchState
  subscribe(listener: () => void): () => void
  start(ids: readonly string[], autoSync: boolean): void
  setInclude(projectId: string, include: boolean): void
  // `acknowledged`: the projects whose mass deletion the user accepted.
  startSync(acknowledged?: readonly string[]): void
  rescan(): void
  cancel(): void
  close(): void
  progress(): BatchProgress
  // The polite announcement for the current phase ('' when idle).
  announcement(): string
  dispose(): void
}

type ScanLoopEnd = 'done' | 'cancelled' | 'stale'

// A syncable plan the core judged a mass deletion runs only when the user
// said so.
function needsAcknowledgement(item: BatchItem): boolean {
  return isSyncable(item) && Boolean(item.plan?.massDeletion)
}

export function createBatchController(deps: BatchControllerDeps): BatchController {
  const { client } = deps
  const operations = deps.operations ?? pageOperationCounter
  const now = deps.now ?? Date.now
  const warn = deps.warn ?? ((message: string, error: unknown) => console.warn(message, error))
  const listeners = createListeners()

  let state = idleBatchState()
  let generation = 0
  let cancelRequested = false
  // Plans already handed back to the core in this batch.
  let discarded = new Set<number>()
  // The largest batch fraction of this sync phase: the title never goes back.
  let syncFraction = 0
  let announcement = ''
  let title: string | null = null
  let progressCache: { state: BatchState; progress: BatchProgress } | null = null
  let disposed = false

  // ---- State -----------------------------------------------------------------

  function publish(next: BatchState): void {
    const phaseChanged = next.phase !== state.phase
    if (phaseChanged && next.phase === 'syncing') syncFraction = 0
    state = next
    if (phaseChanged) {
      announcement = phaseAnnouncement(next)
      deps.announce?.(announcement)
    }
    if (next.phase === 'syncing') syncFraction = Math.max(syncFraction, progressOf(next).fraction)
    showTitle(batchTitle(next, syncFraction))
    listeners.notify()
  }

  function showTitle(next: string): void {
    if (next === title) return
    title = next
    try {
      deps.setTitle?.(next)
    } catch {
      // The title is a courtesy; the batch goes on without it.
    }
  }

  function progressOf(of: BatchState): BatchProgress {
    if (progressCache?.state !== of) progressCache = { state: of, progress: batchProgress(of) }
    return progressCache.progress
  }

  function updateItem(projectId: string, change: (item: BatchItem) => BatchItem): BatchItem[] {
    return state.items.map((item) => (item.projectId === projectId ? change(item) : item))
  }

  function itemOf(projectId: string | null): BatchItem | undefined {
    return projectId === null ? undefined : state.items.find((item) => item.projectId === projectId)
  }

  // ---- Plans -----------------------------------------------------------------

  function discard(planIds: number[]): void {
    const fresh = [...new Set(planIds)].filter((id) => !discarded.has(id))
    if (fresh.length === 0) return
    for (const id of fresh) discarded.add(id)
    client.discardPlans(fresh).catch((error: unknown) => warn('Could not discard scan plans:', error))
  }

  function plansOf(items: readonly BatchItem[], which: (item: BatchItem) => boolean): number[] {
    return items.filter((item) => item.plan !== null && which(item)).map((item) => item.plan!.planId)
  }

  function discardLeftovers(): void {
    discard(plansOf(state.items, (item) => item.run === 'none' || item.run === 'pending'))
  }

  // ---- Starting and ending ---------------------------------------------------

  function start(ids: readonly string[], autoSync: boolean): void {
    if (disposed || isBusy(state)) return
    const projects = deps.getProjects()
    const wanted = new Set(ids)
    const chosen = projects.filter((project) => wanted.has(project.id))
    if (chosen.length === 0) return
    discardLeftovers()
    cancelRequested = false
    const gen = ++generation
    discarded = new Set()
    const threads = deps.getThreads()
    publish({
      ...idleBatchState(),
      phase: 'preflight',
      autoSync,
      chosenIds: chosen.map((project) => project.id),
      startedAt: now(),
    })
    runBatch(gen, chosen, autoSync, threads).catch((error: unknown) => fail(gen, error))
  }

  async function runBatch(
    gen: number,
    projects: readonly ProjectRecord[],
    autoSync: boolean,
    threads: ThreadsArgument,
  ): Promise<void> {
    const inspections = await inspectFolders(projects, (path) => client.inspectProject(path))
    const items = checkedItems(projects, inspections)
    if (gen !== generation) return
    if (cancelRequested) {
      publish(idleBatchState())
      deps.onScanCancelled?.({ autoSync, previewShown: false })
      return
    }
    publish({ ...state, phase: 'scanning', items })

    const end = await scanLoop(gen, threads)
    if (end === 'stale' || gen !== generation) return
    if (end === 'cancelled') return endCancelledScan(autoSync)
    const held = state.items.filter(needsAcknowledgement)
    if (!autoSync || held.length > 0) {
      publish({ ...state, phase: 'preview', currentId: null, currentOpId: null })
      if (autoSync) deps.onSyncHeld?.(held)
      return
    }
    await syncPhase(
      gen,
      state.items.filter(isSyncable).map((item) => item.projectId),
      threads,
    )
  }

  async function scanLoop(gen: number, threads: ThreadsArgument): Promise<ScanLoopEnd> {
    const queue = state.items.filter((item) => item.scan === 'pending').map((item) => item.projectId)
    for (const projectId of queue) {
      if (gen !== generation) return 'stale'
      if (cancelRequested) return 'cancelled'
      const opId = operations.next()
      publish({
        ...state,
        currentId: projectId,
        currentOpId: opId,
        items: updateItem(projectId, (item) => ({
          ...item,
          scan: 'scanning',
          scanStartedAt: now(),
          scanProgress: null,
        })),
      })
      const item = itemOf(projectId)!
      try {
        const plan = await client.scan({ source: item.source, target: item.target, scope: item.scope, opId, threads })
        if (gen !== generation) {
          // Nobody will look at this plan again.
          client.discardPlans([plan.planId]).catch((error: unknown) => warn('Could not discard scan plans:', error))
          return 'stale'
        }
        publish({
          ...state,
          items: updateItem(projectId, (it) => ({ ...it, scan: 'scanned', plan, include: plan.totalEntries > 0 })),
        })
        if (cancelRequested) return 'cancelled'
      } catch (error) {
        if (gen !== generation) return 'stale'
        if (cancelRequested || isCancellation(error)) return 'cancelled'
        publish({
          ...state,
          items: updateItem(projectId, (it) => ({
            ...it,
            scan: 'failed',
            scanError: errorText(error),
            include: false,
          })),
        })
        deps.onScanFailed?.(projectId)
      }
    }
    return 'done'
  }

  function endCancelledScan(autoSync: boolean): void {
    const items = state.items.map((item) =>
      item.scan === 'pending' || item.scan === 'scanning'
        ? { ...item, scan: 'cancelled' as const, include: false }
        : item,
    )
    const anyScanned = items.some((item) => item.scan === 'scanned')
    if (!autoSync && anyScanned) {
      publish({ ...state, phase: 'preview', items, currentId: null, currentOpId: null, cancelling: false })
      deps.onScanCancelled?.({ autoSync, previewShown: true })
      return
    }
    state = { ...state, items }
    discardLeftovers()
    publish(idleBatchState())
    deps.onScanCancelled?.({ autoSync, previewShown: false })
  }

  // Only a batch on its way (or in its preview) can fail; a batch that has
  // already ended stays as it ended.
  function fail(gen: number, error: unknown): void {
    if (gen !== generation || disposed) return
    if (!isBusy(state) && state.phase !== 'preview') {
      warn('Could not finish the batch:', error)
      return
    }
    const text = errorText(error)
    discardLeftovers()
    publish({ ...state, phase: 'error', error: text, currentId: null, currentOpId: null })
    deps.onFailed?.(text)
  }

  // ---- Sync phase --------------------------------------------------------------

  async function syncPhase(gen: number, projectIds: readonly string[], threads: ThreadsArgument): Promise<void> {
    const chosen = new Set(projectIds)
    const runs = (item: BatchItem) => chosen.has(item.projectId) && isSyncable(item)
    discard(plansOf(state.items, (item) => !runs(item)))
    publish({
      ...state,
      phase: 'syncing',
      currentId: null,
      currentOpId: null,
      cancelling: false,
      speedHistory: createSpeedHistory(),
      syncStartedAt: now(),
      finishedAt: null,
      items: state.items.map((item) =>
        runs(item)
          ? { ...item, include: true, run: 'pending' as const, syncProgress: null, report: null, runError: null }
          : { ...item, include: false, run: 'none' as const },
      ),
    })

    const queue = state.items.filter((item) => item.run === 'pending').map((item) => item.projectId)
    for (const projectId of queue) {
      if (cancelRequested || gen !== generation) break
      const opId = operations.next()
      publish({
        ...state,
        currentId: projectId,
        currentOpId: opId,
        items: updateItem(projectId, (item) => ({ ...item, run: 'running', syncProgress: null })),
      })
      const planId = itemOf(projectId)!.plan!.planId
      try {
        const keep = deps.getProjects().find((project) => project.id === projectId)?.keep
        const result = await client.runSync({ planId, opId, threads, keep, ...deps.getKeepLimits?.() })
        if (gen !== generation) return
        endProjectRun(projectId, { run: 'done', report: result }, result.cancelled)
        if (result.cancelled) break
      } catch (error) {
        if (gen !== generation) return
        endProjectRun(projectId, { run: 'failed', runError: errorText(error) }, true)
      }
    }
    if (gen !== generation) return

    discard(plansOf(state.items, (item) => item.run === 'pending'))
    publish({
      ...state,
      phase: 'report',
      currentId: null,
      currentOpId: null,
      finishedAt: now(),
      items: state.items.map((item) =>
        item.run === 'pending' || item.run === 'running' ? { ...item, run: 'notRun' as const } : item,
      ),
    })
    deps.onFinished?.(state)
  }

  function projectIndexOf(of: BatchState, projectId: string | null): number {
    const index = syncingItems(of).findIndex((item) => item.projectId === projectId)
    return index < 0 ? 0 : index
  }

  function endProjectRun(projectId: string, change: Partial<BatchItem>, aborted: boolean): void {
    const ended: BatchState = { ...state, items: updateItem(projectId, (item) => ({ ...item, ...change })) }
    const history: SpeedHistory = endProject(
      ended.speedHistory,
      progressOf(ended).fraction,
      projectIndexOf(ended, projectId),
      aborted,
    )
    publish({ ...ended, speedHistory: history })
  }

  // ---- Progress events -------------------------------------------------------

  function takesEvent(payload: { opId?: unknown } | null | undefined, phase: BatchState['phase']): boolean {
    return (
      typeof payload === 'object' &&
      payload !== null &&
      state.phase === phase &&
      state.currentId !== null &&
      payload.opId === state.currentOpId
    )
  }

  function onScanProgress(payload: ScanProgress): void {
    if (!takesEvent(payload, 'scanning')) return
    const current = itemOf(state.currentId)
    if (current?.scan !== 'scanning') return
    publish({ ...state, items: updateItem(current.projectId, (item) => ({ ...item, scanProgress: payload })) })
  }

  function onSyncProgress(payload: SyncProgress): void {
    if (!takesEvent(payload, 'syncing')) return
    const current = itemOf(state.currentId)
    if (current?.run !== 'running') return
    const rated = typeof payload.costPerSec === 'number' && payload.costPerSec > 0 && payload.phase !== 'deleting'
    const stored: BatchState = {
      ...state,
      lastCostPerSec: rated ? payload.costPerSec! : state.lastCostPerSec,
      items: updateItem(current.projectId, (item) => ({ ...item, syncProgress: payload })),
    }
    const progress = progressOf(stored)
    const projectIndex = projectIndexOf(stored, current.projectId)
    const speedHistory = addSample(stored.speedHistory, {
      x: progress.fraction,
      speed: speedReading(stored.speedHistory, payload, projectIndex),
      elapsedMs: payload.elapsedMs,
      projectIndex,
      doneBytes: progress.doneBytes,
      copying: payload.phase === 'copying',
      deleting: payload.phase === 'deleting',
    })
    publish({ ...stored, speedHistory })
  }

  const unsubscribeEvents = client.subscribeBackendEvents({ onScanProgress, onSyncProgress })

  // ---- Operations --------------------------------------------------------------

  return {
    get: () => state,
    subscribe: listeners.subscribe,
    start,
    setInclude(projectId, include) {
      if (state.phase !== 'preview') return
      const item = itemOf(projectId)
      if (!item) return
      const next = include && isSyncable(item)
      if (item.include === next) return
      publish({ ...state, items: updateItem(projectId, (it) => ({ ...it, include: next })) })
    },
    startSync(acknowledged = []) {
      if (state.phase !== 'preview') return
      const accepted = new Set(Array.isArray(acknowledged) ? acknowledged : [])
      if (state.items.some((item) => isIncluded(item) && needsAcknowledgement(item) && !accepted.has(item.projectId)))
        return
      cancelRequested = false
      const gen = generation
      const ids = state.items.filter(isIncluded).map((item) => item.projectId)
      syncPhase(gen, ids, deps.getThreads()).catch((error: unknown) => fail(gen, error))
    },
    rescan() {
      if (isBusy(state) || state.chosenIds.length === 0) return
      start(state.chosenIds, false)
    },
    cancel() {
      if (!isBusy(state) || cancelRequested) return
      cancelRequested = true
      publish({ ...state, cancelling: true })
      client.cancelOperation(operations.current()).catch((error: unknown) => warn('Could not cancel:', error))
    },
    close() {
      if (isBusy(state) || state.phase === 'idle') return
      discardLeftovers()
      generation += 1
      publish(idleBatchState())
    },
    progress: () => progressOf(state),
    announcement: () => announcement,
    dispose() {
      if (disposed) return
      disposed = true
      discardLeftovers()
      generation += 1
      unsubscribeEvents()
      listeners.clear()
    },
  }
}
