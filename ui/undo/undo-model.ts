// Undo of a project's last sync (or of a named run) as the window runs it:
// whether a target has anything to undo, then preview, confirmation, the
// undo itself with its progress, and its result. Plain TypeScript with a
// subscribe function; the dialog draws it.
import type { BackendEventHandlers } from '../lib/client/events'
import { CommandError } from '../lib/client'
import { errorText } from '../lib/client/errors'
import type { UndoRequest as UndoCommand } from '../lib/client/commands'
import type { KeptRun, KeptRunList, UndoEntry, UndoPreview, UndoProgress, UndoResult } from '../lib/client/types'
import type { LastRunRecord } from '../lib/records'
import { createListeners } from '../lib/shared-value'
import type { UndoCounts } from './undo-texts'

export const NOTHING_TO_UNDO = 'nothingToUndo'
// How many paths the confirmation lists.
export const LISTED_PATHS = 8

export interface UndoClient {
  listRuns(target: string): Promise<KeptRunList>
  previewUndo(target: string, runId?: string): Promise<UndoPreview>
  undoRun(request: UndoCommand): Promise<UndoResult>
  cancelOperation(opId: number): Promise<void>
  subscribeBackendEvents(handlers: BackendEventHandlers): () => void
}

// Whether a target has a run to undo, as the last look found it.
export type Availability =
  | { state: 'checking' }
  | { state: 'available'; runId: string }
  | { state: 'none'; reason: 'noTarget' | 'nothingKept' | 'unreadable'; message?: string }

export interface UndoTarget {
  projectId: string
  name: string
  target: string
  // Without it, the newest run not undone.
  runId?: string
}

export interface RunInfo {
  id: string
  kind: string
  startedMs: number
  complete: boolean
}

export interface ListedPath {
  step: UndoEntry['step']
  path: string
  changedAfterRun: boolean
}

export type UndoFlow =
  | { phase: 'idle' }
  | { phase: 'preparing'; request: UndoTarget }
  | {
      phase: 'confirm'
      request: UndoTarget
      run: RunInfo
      counts: UndoCounts
      paths: ListedPath[]
      morePaths: number
      damagedLines: number
    }
  | {
      phase: 'running'
      request: UndoTarget
      run: RunInfo
      counts: UndoCounts
      opId: number
      progress: UndoProgress | null
      cancelling: boolean
    }
  | { phase: 'refused'; request: UndoTarget; message: string; nothingToUndo: boolean }
  | { phase: 'failed'; request: UndoTarget; message: string }

export interface UndoFinished {
  request: UndoTarget
  result: UndoResult
  counts: UndoCounts
  record: LastRunRecord
}

export interface UndoControllerDeps {
  client: UndoClient
  nextOpId(): number
  now?(): number
  onFinished?(finished: UndoFinished): void
}

export interface UndoController {
  get(): UndoFlow
  subscribe(listener: () => void): () => void
  availability(target: string | null): Availability
  // Looks again whether the target has a run to undo.
  check(target: string | null): void
  start(request: UndoTarget): void
  confirm(): void
  // Closes the dialog; while the undo runs, asks it to stop.
  cancel(): void
  // Called with every undo that finished (also one with errors).
  whenFinished(handler: (finished: UndoFinished) => void): () => void
  dispose(): void
}

// Shared answers, so a reader that compares snapshots sees no change.
const CHECKING: Availability = Object.freeze({ state: 'checking' })
const NO_TARGET: Availability = Object.freeze({ state: 'none', reason: 'noTarget' })

const RESTORING: ReadonlySet<UndoEntry['step']> = new Set(['restore', 'restoreFolder', 'renameBack'])
const REMOVING: ReadonlySet<UndoEntry['step']> = new Set(['remove', 'removeFolder'])

// What undo does, counted the way the user reads it: items put back, items
// the run added that go, and changed items moved aside (never lost).
export function undoCounts(entries: readonly UndoEntry[], movedAside?: number): UndoCounts {
  let restore = 0
  let remove = 0
  let changed = 0
  for (const entry of entries) {
    if (RESTORING.has(entry.step)) restore += 1
    else if (REMOVING.has(entry.step)) remove += 1
    if (entry.changedAfterRun) changed += 1
  }
  return { restore, remove, movedAside: movedAside ?? changed }
}

// Paths that change, those changed since the run first (they move aside).
export function listedPaths(entries: readonly UndoEntry[]): { paths: ListedPath[]; more: number } {
  const visible = entries.filter((entry) => entry.step !== 'setTimes')
  const ordered = [...visible.filter((e) => e.changedAfterRun), ...visible.filter((e) => !e.changedAfterRun)]
  const paths = ordered
    .slice(0, LISTED_PATHS)
    .map(({ step, path, changedAfterRun }) => ({ step, path, changedAfterRun }))
  return { paths, more: ordered.length - paths.length }
}

export function undoneRecord(result: UndoResult, counts: UndoCounts, finishedAt: number): LastRunRecord {
  return {
    finishedAt,
    outcome: 'undone',
    durationMs: result.durationMs,
    bytesWritten: 0,
    filesWritten: counts.restore,
    deleted: counts.remove,
    errorCount: result.errors.length,
    movedAside: result.movedAside.length,
  }
}

function isNothingToUndo(error: unknown): boolean {
  return error instanceof CommandError && error.kind === NOTHING_TO_UNDO
}

function runInfo(preview: UndoPreview, runs: readonly KeptRun[]): RunInfo {
  const run = runs.find((candidate) => candidate.id === preview.runId)
  return { id: preview.runId, kind: run?.kind ?? 'sync', startedMs: preview.startedMs, complete: preview.complete }
}

export function createUndoController(deps: UndoControllerDeps): UndoController {
  const { client } = deps
  const now = deps.now ?? Date.now
  const listeners = createListeners()
  let flow: UndoFlow = { phase: 'idle' }
  let availability = new Map<string, Availability>()
  // Every start and close begins a new generation: answers of an older one
  // change nothing.
  let generation = 0
  const checks = new Map<string, number>()
  let unsubscribe: (() => void) | null = null
  const finishedHandlers = new Set<(finished: UndoFinished) => void>()

  function publish(next: UndoFlow): void {
    flow = next
    listeners.notify()
  }

  function setAvailability(target: string, value: Availability): void {
    availability = new Map(availability).set(target, value)
    listeners.notify()
  }

  function onUndoProgress(payload: UndoProgress): void {
    if (flow.phase !== 'running' || typeof payload !== 'object' || payload === null) return
    if (payload.opId !== flow.opId) return
    publish({ ...flow, progress: payload })
  }

  function listen(): void {
    unsubscribe ??= client.subscribeBackendEvents({ onUndoProgress })
  }

  function stopListening(): void {
    unsubscribe?.()
    unsubscribe = null
  }

  async function prepare(gen: number, request: UndoTarget): Promise<void> {
    try {
      const [preview, list] = await Promise.all([
        client.previewUndo(request.target, request.runId),
        client.listRuns(request.target).catch(() => ({ runs: [], undoable: null }) as KeptRunList),
      ])
      if (gen !== generation) return
      const { paths, more } = listedPaths(preview.entries)
      publish({
        phase: 'confirm',
        request,
        run: runInfo(preview, list.runs),
        counts: undoCounts(preview.entries),
        paths,
        morePaths: more,
        damagedLines: preview.damagedLines.length,
      })
    } catch (error) {
      if (gen !== generation) return
      const nothing = isNothingToUndo(error)
      if (nothing) setAvailability(request.target, { state: 'none', reason: 'nothingKept' })
      publish({ phase: 'refused', request, message: errorText(error), nothingToUndo: nothing })
    }
  }

  async function run(gen: number): Promise<void> {
    if (flow.phase !== 'confirm') return
    const { request, run: info, counts } = flow
    const opId = deps.nextOpId()
    listen()
    publish({ phase: 'running', request, run: info, counts, opId, progress: null, cancelling: false })
    try {
      const result = await client.undoRun({ target: request.target, runId: info.id, opId })
      if (gen !== generation) return
      const done = undoCounts(result.done, result.movedAside.length)
      stopListening()
      publish({ phase: 'idle' })
      check(request.target)
      const finished = { request, result, counts: done, record: undoneRecord(result, done, now()) }
      deps.onFinished?.(finished)
      for (const handler of [...finishedHandlers]) handler(finished)
    } catch (error) {
      if (gen !== generation) return
      stopListening()
      check(request.target)
      publish({ phase: 'failed', request, message: errorText(error) })
    }
  }

  function check(target: string | null): void {
    if (target === null) return
    const ticket = (checks.get(target) ?? 0) + 1
    checks.set(target, ticket)
    if (!availability.has(target)) setAvailability(target, CHECKING)
    client.listRuns(target).then(
      (list) => {
        if (checks.get(target) !== ticket) return
        setAvailability(
          target,
          list.undoable === null
            ? { state: 'none', reason: 'nothingKept' }
            : { state: 'available', runId: list.undoable },
        )
      },
      (error: unknown) => {
        if (checks.get(target) !== ticket) return
        setAvailability(target, { state: 'none', reason: 'unreadable', message: errorText(error) })
      },
    )
  }

  return {
    get: () => flow,
    subscribe: listeners.subscribe,
    availability(target) {
      if (target === null) return NO_TARGET
      return availability.get(target) ?? CHECKING
    },
    check,
    start(request) {
      if (flow.phase === 'running') return
      generation += 1
      publish({ phase: 'preparing', request })
      void prepare(generation, request)
    },
    confirm() {
      if (flow.phase !== 'confirm') return
      void run(generation)
    },
    cancel() {
      if (flow.phase === 'idle') return
      if (flow.phase === 'running') {
        if (flow.cancelling) return
        publish({ ...flow, cancelling: true })
        client.cancelOperation(flow.opId).catch(() => {})
        return
      }
      generation += 1
      publish({ phase: 'idle' })
    },
    whenFinished(handler) {
      finishedHandlers.add(handler)
      return () => {
        finishedHandlers.delete(handler)
      }
    },
    dispose() {
      generation += 1
      finishedHandlers.clear()
      stopListening()
      listeners.clear()
    },
  }
}
