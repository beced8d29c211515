import { describe, expect, it } from 'vitest'
import { CommandError } from '../lib/client'
import type { BackendEventHandlers } from '../lib/client/events'
import type { UndoRequest } from '../lib/client/commands'
import type { KeptRun, KeptRunList, UndoEntry, UndoPreview, UndoResult } from '../lib/client/types'
import { deferred, type Deferred } from '../lib/testing/deferred'
import { type UndoFinished, createUndoController, listedPaths, undoCounts } from './undo-model'

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

function keptRun(id: string, fields: Partial<KeptRun> = {}): KeptRun {
  return {
    id,
    kind: 'sync',
    undoes: null,
    startedMs: Date.UTC(2026, 11, 16, 9),
    complete: true,
    undone: false,
    filesCreated: 0,
    filesReplaced: 0,
    filesDeleted: 0,
    foldersCreated: 0,
    foldersDeleted: 0,
    caseRenamed: 0,
    timesSet: 0,
    keptBytes: 0,
    keptFiles: 0,
    damagedLines: [],
    unknownKinds: [],
    problem: null,
    ...fields,
  }
}

const entry = (step: UndoEntry['step'], path: string, changedAfterRun = false): UndoEntry => ({
  step,
  path,
  changedAfterRun,
})

// A stand-in for the core: every call waits until the test answers it.
class FakeUndoClient {
  lists: Array<{ target: string; answer: Deferred<KeptRunList> }> = []
  previews: Array<{ target: string; runId?: string; answer: Deferred<UndoPreview> }> = []
  undos: Array<{ request: UndoRequest; answer: Deferred<UndoResult> }> = []
  cancels: number[] = []
  handlers: BackendEventHandlers[] = []

  listRuns(target: string) {
    const answer = deferred<KeptRunList>()
    this.lists.push({ target, answer })
    return answer.promise
  }
  previewUndo(target: string, runId?: string) {
    const answer = deferred<UndoPreview>()
    this.previews.push({ target, runId, answer })
    return answer.promise
  }
  undoRun(request: UndoRequest) {
    const answer = deferred<UndoResult>()
    this.undos.push({ request, answer })
    return answer.promise
  }
  async cancelOperation(opId: number) {
    this.cancels.push(opId)
  }
  subscribeBackendEvents(handlers: BackendEventHandlers) {
    this.handlers.push(handlers)
    return () => {
      this.handlers = this.handlers.filter((h) => h !== handlers)
    }
  }
  emit(stepsDone: number, stepsTotal: number, opId: number) {
    for (const h of this.handlers) h.onUndoProgress?.({ opId, stepsDone, stepsTotal, path: 'Assets/a.txt' })
  }
}

function setup() {
  const client = new FakeUndoClient()
  const finished: UndoFinished[] = []
  let op = 40
  const undo = createUndoController({
    client,
    nextOpId: () => ++op,
    now: () => 5_000,
    onFinished: (f) => finished.push(f),
  })
  return { client, undo, finished }
}

const request = { projectId: 'p', name: 'Game', target: '/dst' }
const preview = (entries: UndoEntry[], fields: Partial<UndoPreview> = {}): UndoPreview => ({
  runId: 'r2',
  startedMs: Date.UTC(2026, 11, 16, 9),
  complete: true,
  entries,
  damagedLines: [],
  ...fields,
})
const result = (fields: Partial<UndoResult> = {}): UndoResult => ({
  runId: 'r2',
  undoRunId: 'u1',
  done: [],
  movedAside: [],
  damagedLines: [],
  errors: [],
  durationMs: 120,
  ...fields,
})

// Starts an undo and answers its preview and run list.
async function confirming(s: ReturnType<typeof setup>, entries: UndoEntry[], runs: KeptRun[] = [keptRun('r2')]) {
  s.undo.start(request)
  s.client.previews[0].answer.resolve(preview(entries))
  s.client.lists[0].answer.resolve({ runs, undoable: 'r2' })
  await settle()
}

describe('counting what undo does', () => {
  it.each<[string, UndoEntry[], { restore: number; remove: number; movedAside: number }]>([
    ['nothing but times', [entry('setTimes', 'a')], { restore: 0, remove: 0, movedAside: 0 }],
    [
      'restored files, folders and names, removed files and folders',
      [
        entry('restore', 'a'),
        entry('restoreFolder', 'd'),
        entry('renameBack', 'B'),
        entry('remove', 'n'),
        entry('removeFolder', 'nd'),
      ],
      { restore: 3, remove: 2, movedAside: 0 },
    ],
    [
      'a changed file in the way counts as moved aside too',
      [entry('restore', 'a', true), entry('remove', 'n', true)],
      { restore: 1, remove: 1, movedAside: 2 },
    ],
  ])('%s', (_label, entries, counts) => {
    expect(undoCounts(entries)).toEqual(counts)
  })

  it('lists changed paths first, leaves out times, and says how many more', () => {
    const entries = [
      entry('setTimes', 't'),
      ...Array.from({ length: 9 }, (_, i) => entry('restore', `f${i}`)),
      entry('remove', 'changed', true),
    ]
    const { paths, more } = listedPaths(entries)
    expect(paths.map((p) => p.path)).toEqual(['changed', 'f0', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6'])
    expect(more).toBe(2)
  })
})

describe('availability', () => {
  it('is checked with list_runs, a later answer wins, and a target-less project has nothing', async () => {
    const { client, undo } = setup()
    expect(undo.availability(null)).toEqual({ state: 'none', reason: 'noTarget' })
    undo.check(null)
    expect(client.lists).toHaveLength(0)
    undo.check('/dst')
    expect(undo.availability('/dst')).toEqual({ state: 'checking' })
    undo.check('/dst')
    client.lists[1].answer.resolve({ runs: [keptRun('r1')], undoable: 'r1' })
    client.lists[0].answer.resolve({ runs: [], undoable: null }) // older look, too late
    await settle()
    expect(undo.availability('/dst')).toEqual({ state: 'available', runId: 'r1' })
    undo.check('/dst')
    expect(undo.availability('/dst')).toEqual({ state: 'available', runId: 'r1' }) // kept while looking again
    client.lists[2].answer.reject(new CommandError('.vellamir in the target is a file, not a folder.'))
    await settle()
    expect(undo.availability('/dst')).toEqual({
      state: 'none',
      reason: 'unreadable',
      message: '.vellamir in the target is a file, not a folder.',
    })
  })
})

describe('the undo flow', () => {
  it('previews, confirms, follows progress and records the undo', async () => {
    const s = setup()
    await confirming(
      s,
      [entry('restore', 'Assets/a.txt'), entry('remove', 'Assets/new.txt', true)],
      [keptRun('r1'), keptRun('r2', { kind: 'undo' })],
    )
    expect(s.client.previews[0]).toMatchObject({ target: '/dst', runId: undefined })
    expect(s.undo.get()).toMatchObject({
      phase: 'confirm',
      run: { id: 'r2', kind: 'undo' },
      counts: { restore: 1, remove: 1, movedAside: 1 },
      morePaths: 0,
    })
    s.undo.confirm()
    expect(s.client.undos[0].request).toEqual({ target: '/dst', runId: 'r2', opId: 41 })
    expect(s.undo.get()).toMatchObject({ phase: 'running', progress: null })
    s.client.emit(1, 2, 7) // another operation's
    expect(s.undo.get()).toMatchObject({ progress: null })
    s.client.emit(1, 2, 41)
    expect(s.undo.get()).toMatchObject({ progress: { stepsDone: 1, stepsTotal: 2 } })
    s.client.undos[0].answer.resolve(
      result({ done: [entry('restore', 'Assets/a.txt'), entry('remove', 'Assets/new.txt')], movedAside: ['x'] }),
    )
    await settle()
    expect(s.undo.get()).toEqual({ phase: 'idle' })
    expect(s.client.handlers).toHaveLength(0)
    expect(s.finished).toHaveLength(1)
    expect(s.finished[0].record).toEqual({
      finishedAt: 5_000,
      outcome: 'undone',
      durationMs: 120,
      bytesWritten: 0,
      filesWritten: 1,
      deleted: 1,
      errorCount: 0,
      movedAside: 1,
    })
    expect(s.client.lists.at(-1)?.target).toBe('/dst') // looked again afterwards
  })

  it('undoes a named run', async () => {
    const s = setup()
    s.undo.start({ ...request, runId: 'r1' })
    expect(s.client.previews[0]).toMatchObject({ runId: 'r1' })
  })

  it('refuses with nothingToUndo and marks the target as having nothing', async () => {
    const s = setup()
    s.undo.start(request)
    s.client.previews[0].answer.reject(new CommandError('Nothing to undo in /dst.', 'nothingToUndo'))
    s.client.lists[0].answer.resolve({ runs: [], undoable: null })
    await settle()
    expect(s.undo.get()).toMatchObject({ phase: 'refused', nothingToUndo: true, message: 'Nothing to undo in /dst.' })
    expect(s.undo.availability('/dst')).toMatchObject({ state: 'none', reason: 'nothingKept' })
    s.undo.cancel()
    expect(s.undo.get()).toEqual({ phase: 'idle' })
  })

  it('reports any other refusal by its sentence, without guessing what is kept', async () => {
    const s = setup()
    s.undo.start({ ...request, runId: 'gone' })
    s.client.previews[0].answer.reject(new CommandError('No kept run gone in /dst.'))
    await settle()
    expect(s.undo.get()).toMatchObject({ phase: 'refused', nothingToUndo: false })
    expect(s.undo.availability('/dst')).toEqual({ state: 'checking' })
  })

  it('shows a failed undo, and a cancel asks the core to stop once', async () => {
    const s = setup()
    await confirming(s, [entry('restore', 'a')])
    s.undo.confirm()
    s.undo.confirm() // a second click starts nothing
    expect(s.client.undos).toHaveLength(1)
    s.undo.cancel()
    s.undo.cancel()
    expect(s.client.cancels).toEqual([41])
    expect(s.undo.get()).toMatchObject({ phase: 'running', cancelling: true })
    s.client.undos[0].answer.reject(new CommandError('Another scan or sync is already running.'))
    await settle()
    expect(s.undo.get()).toMatchObject({ phase: 'failed', message: 'Another scan or sync is already running.' })
    expect(s.finished).toHaveLength(0)
  })

  it('ignores a preview that arrives after the dialog was closed', async () => {
    const s = setup()
    s.undo.start(request)
    s.undo.cancel()
    s.client.previews[0].answer.resolve(preview([entry('restore', 'a')]))
    s.client.lists[0].answer.resolve({ runs: [], undoable: 'r2' })
    await settle()
    expect(s.undo.get()).toEqual({ phase: 'idle' })
  })
})
