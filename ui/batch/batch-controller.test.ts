import { afterEach, describe, expect, it, vi } from 'vitest'
import { CommandError } from '../lib/client'
import type { ProjectRecord } from '../lib/records'
import {
  type BatchController,
  type BatchControllerDeps,
  createBatchController,
  createOperationCounter,
} from './batch-controller'
import { WORK_COST_PER_OPERATION as W, type BatchState } from './batch-state'
import { FakeCore, project, settle } from './fake-core'
import { massDeletion, plan, syncPayload, syncResult } from './test-fixtures'

interface Harness {
  core: FakeCore
  batch: BatchController
  titles: string[]
  announced: string[]
  warnings: string[]
  finished: BatchState[]
  scanFailed: string[]
  scanCancelled: Array<{ autoSync: boolean; previewShown: boolean }>
  failed: string[]
  held: string[][]
  projects: ProjectRecord[]
  threads: { value: number | null }
}

let open: Harness[] = []
afterEach(() => {
  for (const h of open) h.batch.dispose()
  open = []
})

function harness(projects: ProjectRecord[], extra: Partial<BatchControllerDeps> = {}): Harness {
  const core = new FakeCore()
  const h: Harness = {
    core,
    titles: [],
    announced: [],
    warnings: [],
    finished: [],
    scanFailed: [],
    scanCancelled: [],
    failed: [],
    held: [],
    projects,
    threads: { value: 4 },
    batch: undefined as unknown as BatchController,
  }
  let clock = 1_000
  h.batch = createBatchController({
    client: core,
    getProjects: () => h.projects,
    getThreads: () => h.threads.value,
    setTitle: (title) => h.titles.push(title),
    announce: (text) => h.announced.push(text),
    operations: createOperationCounter(),
    now: () => (clock += 10),
    warn: (message) => h.warnings.push(message),
    onFinished: (state) => h.finished.push(state),
    onScanFailed: (id) => h.scanFailed.push(id),
    onScanCancelled: (event) => h.scanCancelled.push(event),
    onFailed: (error) => h.failed.push(error),
    onSyncHeld: (held) => h.held.push(held.map((i) => i.projectId)),
    ...extra,
  })
  open.push(h)
  return h
}

const changes = (planId: number, fields: Parameters<typeof plan>[0] = {}) =>
  plan({ planId, copy: [2, 2000], ...fields })
const inSync = (planId: number) => plan({ planId, unchanged: [3, 30] })

const items = (h: Harness) => h.batch.get().items
const scanStates = (h: Harness) => items(h).map((i) => i.scan)
const runStates = (h: Harness) => items(h).map((i) => i.run)

// Starts a batch and lets the checks finish.
async function started(h: Harness, ids: string[], autoSync = false): Promise<void> {
  h.batch.start(ids, autoSync)
  await settle()
}

// Answers the waiting scan with a plan and lets the controller go on.
async function answerScan(h: Harness, result: ReturnType<typeof plan> | Error): Promise<void> {
  const held = h.core.lastScan()
  if (result instanceof Error) held.reject(result)
  else held.resolve(result)
  await settle()
}

async function answerSync(h: Harness, result: ReturnType<typeof syncResult> | Error): Promise<void> {
  const held = h.core.lastSync()
  if (result instanceof Error) held.reject(result)
  else held.resolve(result)
  await settle()
}

// A batch of the given projects scanned to its preview, every plan answered in turn.
async function inPreview(h: Harness, plans: Array<ReturnType<typeof plan>>): Promise<void> {
  await started(
    h,
    h.projects.map((p) => p.id),
  )
  for (const p of plans) await answerScan(h, p)
  expect(h.batch.get().phase).toBe('preview')
}

describe('a batch with preview', () => {
  it('checks, scans each project in turn with growing operation ids, and stops at the preview', async () => {
    const h = harness([project('a'), project('b')])
    h.batch.start(['b', 'a'], false)
    expect(h.batch.get()).toMatchObject({ phase: 'preflight', chosenIds: ['a', 'b'], autoSync: false })
    expect(h.batch.announcement()).toBe('Checking 2 projects')
    await settle()
    expect(h.batch.get().phase).toBe('scanning')
    expect(scanStates(h)).toEqual(['scanning', 'pending'])
    expect(h.core.scans).toHaveLength(1)
    expect(h.core.lastScan().args).toEqual({
      source: '/work/src-a',
      target: '/work/dst-a',
      scope: { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] },
      opId: 1,
      threads: 4,
    })
    expect(h.batch.get()).toMatchObject({ currentId: 'a', currentOpId: 1 })
    h.threads.value = 8 // the scans of a batch keep the threads it started with
    await answerScan(h, changes(11))
    expect(h.core.lastScan().args).toMatchObject({ opId: 2, threads: 4, source: '/work/src-b' })
    await answerScan(h, inSync(12))
    expect(h.batch.get()).toMatchObject({ phase: 'preview', currentId: null })
    expect(items(h).map((i) => i.include)).toEqual([true, false])
    expect(h.batch.announcement()).toBe('Preview ready: 1 project with changes')
    expect(h.titles).toEqual(['Checking… — Vellamir', 'Scanning 1/2 — Vellamir', 'Scanning 2/2 — Vellamir', 'Vellamir'])
    expect(h.announced).toEqual(['Checking 2 projects', 'Scanning 2 projects', 'Preview ready: 1 project with changes'])
    expect(h.core.discards).toEqual([])
  })

  it('keeps operation ids growing across batches', async () => {
    const h = harness([project('a')])
    await inPreview(h, [changes(1)])
    h.batch.rescan()
    await settle()
    expect(h.core.lastScan().args.opId).toBe(2)
  })

  it('is not started again while busy and ignores unknown projects', async () => {
    const h = harness([project('a'), project('b')])
    h.batch.start(['zzz'], false)
    expect(h.batch.get().phase).toBe('idle')
    await started(h, ['a'])
    h.batch.start(['b'], true)
    expect(h.batch.get()).toMatchObject({ chosenIds: ['a'], autoSync: false })
  })

  it('marks a failed scan, tells the main screen and goes on with the next project', async () => {
    const h = harness([project('a'), project('b')])
    await started(h, ['a', 'b'])
    await answerScan(h, new Error('Source folder not found: /work/src-a'))
    expect(h.scanFailed).toEqual(['a'])
    expect(items(h)[0]).toMatchObject({
      scan: 'failed',
      scanError: 'Source folder not found: /work/src-a',
      include: false,
    })
    await answerScan(h, changes(5))
    expect(h.batch.get().phase).toBe('preview')
  })

  it('skips both projects of a shared target and shows a preview with nothing scanned', async () => {
    const h = harness([project('a', { target: '/same' }), project('b', { target: '/same' })])
    await started(h, ['a', 'b'])
    expect(h.batch.get().phase).toBe('preview')
    expect(scanStates(h)).toEqual(['skipped', 'skipped'])
    expect(h.core.scans).toHaveLength(0)
    expect(h.batch.announcement()).toBe('Preview ready: nothing to sync')
  })

  it('lets only a syncable project be included', async () => {
    const h = harness([project('a'), project('b')])
    await inPreview(h, [changes(1), inSync(2)])
    h.batch.setInclude('a', false)
    h.batch.setInclude('b', true)
    expect(items(h).map((i) => i.include)).toEqual([false, false])
    h.batch.setInclude('a', true)
    expect(items(h)[0].include).toBe(true)
  })
})

describe('progress events', () => {
  it('takes a scan event only for the running scan', async () => {
    const h = harness([project('a'), project('b')])
    await started(h, ['a', 'b'])
    h.core.emitScan({ opId: 1, phase: 'source', entries: 10 })
    expect(items(h)[0].scanProgress).toEqual({ opId: 1, phase: 'source', entries: 10 })
    await answerScan(h, changes(1))
    const before = h.batch.get()
    h.core.emitScan({ opId: 1, phase: 'compare', entries: 99 }) // late, from the first scan
    h.core.emitScan({ opId: 7, phase: 'source', entries: 1 }) // from nobody
    h.core.emitSync(syncPayload({ opId: 2 })) // the wrong kind for this phase
    expect(h.batch.get()).toBe(before)
    h.core.emitScan({ opId: 2, phase: 'target', entries: 5 })
    expect(items(h).map((i) => i.scanProgress?.entries ?? null)).toEqual([10, 5])
  })

  it('takes a sync event only for the running sync and feeds the rate and the speed history', async () => {
    const h = harness([project('a'), project('b')])
    await inPreview(h, [changes(1, { copy: [1, 10 * W] }), changes(2, { copy: [1, 10 * W] })])
    h.batch.startSync()
    expect(h.core.lastSync().args).toEqual({ planId: 1, opId: 3, threads: 4 })
    h.core.emitSync(
      syncPayload({ opId: 3, doneBytes: 5 * W, totalBytes: 10 * W, totalFiles: 1, costPerSec: 2 * W, bytesPerSec: W }),
    )
    expect(h.batch.get().lastCostPerSec).toBe(2 * W)
    expect(h.batch.get().speedHistory.samples).toBe(1)
    expect(h.batch.progress().fraction).toBeCloseTo(5 / 22, 12)
    h.core.emitSync(syncPayload({ opId: 3, phase: 'deleting', costPerSec: 99 * W }))
    expect(h.batch.get().lastCostPerSec).toBe(2 * W) // not from a deleting phase
    await answerSync(h, syncResult({ copied: 1 }))
    const before = h.batch.get()
    h.core.emitSync(syncPayload({ opId: 3, doneBytes: 10 * W, totalBytes: 10 * W })) // late, first project
    expect(h.batch.get()).toBe(before)
    h.core.emitSync(syncPayload({ opId: 4, doneBytes: W, totalBytes: 10 * W }))
    expect(items(h)[1].syncProgress?.doneBytes).toBe(W)
  })
})

describe('the sync phase', () => {
  it('syncs the included projects in turn and reports, discarding only what will not run', async () => {
    const h = harness([project('a'), project('b'), project('c'), project('d')])
    await inPreview(h, [changes(1), changes(2), inSync(3), changes(4)])
    h.batch.setInclude('b', false)
    h.threads.value = null // read again when the sync starts
    h.batch.startSync()
    expect(h.core.discards).toEqual([[2, 3]])
    expect(runStates(h)).toEqual(['running', 'none', 'none', 'pending'])
    expect(h.core.lastSync().args).toEqual({ planId: 1, opId: 5, threads: null })
    expect(h.batch.announcement()).toBe('Syncing 2 projects')
    await answerSync(h, new Error('The target folder vanished'))
    expect(items(h)[0]).toMatchObject({ run: 'failed', runError: 'The target folder vanished' })
    expect(h.core.lastSync().args.planId).toBe(4)
    await answerSync(h, syncResult({ copied: 2 }))
    const state = h.batch.get()
    expect(state.phase).toBe('report')
    expect(runStates(h)).toEqual(['failed', 'none', 'none', 'done'])
    expect(h.finished).toEqual([state])
    expect(state.finishedAt).not.toBeNull()
    expect(h.batch.announcement()).toBe('Sync finished: 2 in sync, 1 with problems, 0 skipped')
    h.batch.close()
    expect(h.batch.get().phase).toBe('idle')
    expect(h.core.discards).toEqual([[2, 3]]) // nothing left over, nothing twice
  })

  it("passes each project's keep setting and the kept-run limits of the moment to its sync", async () => {
    const limits = { keepRuns: 5, keepDays: 30 }
    const h = harness([project('a'), project('b', { keep: false })], { getKeepLimits: () => limits })
    await inPreview(h, [changes(1), changes(2)])
    limits.keepRuns = 9
    h.batch.startSync()
    expect(h.core.lastSync().args).toEqual({ planId: 1, opId: 3, threads: 4, keepRuns: 9, keepDays: 30 })
    await answerSync(h, syncResult())
    expect(h.core.lastSync().args).toEqual({ planId: 2, opId: 4, threads: 4, keep: false, keepRuns: 9, keepDays: 30 })
  })

  it('syncs a batch started "now" without a preview', async () => {
    const h = harness([project('a'), project('b')])
    await started(h, ['a', 'b'], true)
    await answerScan(h, inSync(1))
    await answerScan(h, changes(2))
    expect(h.batch.get().phase).toBe('syncing')
    expect(h.core.discards).toEqual([[1]])
    expect(h.core.lastSync().args).toEqual({ planId: 2, opId: 3, threads: 4 })
    await answerSync(h, syncResult())
    expect(h.batch.get().phase).toBe('report')
  })

  it('reports at once when a batch started "now" has nothing to sync', async () => {
    const h = harness([project('a')])
    await started(h, ['a'], true)
    await answerScan(h, new Error('Permission denied (os error 13)'))
    expect(h.batch.get().phase).toBe('report')
    expect(h.core.syncs).toHaveLength(0)
    expect(h.finished).toHaveLength(1)
  })

  it('never lowers the percentage in the window title within one sync phase', async () => {
    const h = harness([project('a'), project('b')])
    await inPreview(h, [changes(1, { copy: [1, 100 * W] }), changes(2, { copy: [1, 100 * W] })])
    h.batch.startSync()
    const report = (fields: Parameters<typeof syncPayload>[0]) => h.core.emitSync(syncPayload({ opId: 3, ...fields }))
    report({ doneBytes: 60 * W, totalBytes: 100 * W, totalFiles: 1 })
    expect(h.titles.at(-1)).toBe('29% — Vellamir')
    // A report that counts less (a retry after an error) leaves the title.
    report({ doneBytes: 10 * W, totalBytes: 100 * W, totalFiles: 1 })
    expect(h.titles.at(-1)).toBe('29% — Vellamir')
    await answerSync(h, syncResult())
    expect(h.titles.at(-1)).toBe('50% — Vellamir')
    await answerSync(h, syncResult())
    expect(h.titles.at(-1)).toBe('Vellamir')
    // The next sync phase starts from 0 again.
    h.batch.rescan()
    await settle()
    await answerScan(h, changes(5, { copy: [1, 100 * W] }))
    await answerScan(h, changes(6, { copy: [1, 100 * W] }))
    h.batch.startSync()
    expect(h.titles.at(-1)).toBe('0% — Vellamir')
  })
})

describe('cancellation', () => {
  it('during the checks: no scan starts, the batch returns to idle', async () => {
    const h = harness([project('a')])
    h.batch.start(['a'], true)
    h.batch.cancel()
    expect(h.batch.get().cancelling).toBe(true)
    expect(h.core.cancels).toEqual([0])
    await settle()
    expect(h.batch.get().phase).toBe('idle')
    expect(h.core.scans).toHaveLength(0)
    expect(h.scanCancelled).toEqual([{ autoSync: true, previewShown: false }])
  })

  it('during the second of three scans: the preview shows the first, the rest cancelled', async () => {
    const h = harness([project('a'), project('b'), project('c')])
    await started(h, ['a', 'b', 'c'])
    await answerScan(h, changes(1))
    h.batch.cancel()
    h.batch.cancel() // a second press sends nothing more
    expect(h.core.cancels).toEqual([2])
    await answerScan(h, new CommandError('Cancelled', 'cancelled'))
    expect(h.batch.get()).toMatchObject({ phase: 'preview', cancelling: false, currentId: null })
    expect(scanStates(h)).toEqual(['scanned', 'cancelled', 'cancelled'])
    expect(h.core.scans).toHaveLength(2)
    expect(h.scanCancelled).toEqual([{ autoSync: false, previewShown: true }])
    expect(h.core.discards).toEqual([])
  })

  it("is told by the failure's kind, not by its sentence", async () => {
    const h = harness([project('a'), project('b'), project('c'), project('d')])
    await started(h, ['a', 'b', 'c', 'd'])
    await answerScan(h, changes(1))
    await answerScan(h, new CommandError('Cancelled')) // a failure that merely reads so
    await answerScan(h, new CommandError('Stopped.', 'cancelled'))
    expect(h.batch.get().phase).toBe('preview')
    expect(scanStates(h)).toEqual(['scanned', 'failed', 'cancelled', 'cancelled'])
    expect(h.batch.get().items[1].scanError).toBe('Cancelled')
    expect(h.core.scans).toHaveLength(3)
  })

  it('of a scan that finished anyway keeps its plan for the preview', async () => {
    const h = harness([project('a'), project('b')])
    await started(h, ['a', 'b'])
    h.batch.cancel()
    await answerScan(h, changes(1))
    expect(h.batch.get().phase).toBe('preview')
    expect(scanStates(h)).toEqual(['scanned', 'cancelled'])
  })

  it('with nothing scanned, or without a preview, returns to idle and discards what was scanned', async () => {
    const h = harness([project('a'), project('b')])
    await started(h, ['a', 'b'], true)
    await answerScan(h, changes(1))
    h.batch.cancel()
    await answerScan(h, new Error('cancelled by the user'))
    expect(h.batch.get().phase).toBe('idle')
    expect(h.core.discards).toEqual([[1]])
    expect(h.core.syncs).toHaveLength(0)
    expect(h.scanCancelled).toEqual([{ autoSync: true, previewShown: false }])

    const first = harness([project('a')])
    await started(first, ['a'])
    first.batch.cancel()
    await answerScan(first, new Error('Cancelled'))
    expect(first.batch.get().phase).toBe('idle')
    expect(first.core.discards).toEqual([])
    expect(first.scanCancelled).toEqual([{ autoSync: false, previewShown: false }])
  })

  it('during a sync: the running project stops, the rest do not run, their plans are discarded', async () => {
    const h = harness([project('a'), project('b'), project('c')])
    await inPreview(h, [changes(1), changes(2), changes(3)])
    h.batch.startSync()
    h.batch.cancel()
    expect(h.core.cancels).toEqual([4])
    await answerSync(h, syncResult({ cancelled: true, copied: 1 }))
    const state = h.batch.get()
    expect(state).toMatchObject({ phase: 'report', cancelling: true })
    expect(runStates(h)).toEqual(['done', 'notRun', 'notRun'])
    expect(h.core.syncs).toHaveLength(1)
    expect(h.core.discards).toEqual([[2, 3]])
    expect(h.batch.announcement()).toBe('Sync finished: 0 in sync, 0 with problems, 0 skipped')
  })

  it('by a result that says cancelled stops the loop even without a request here', async () => {
    const h = harness([project('a'), project('b')])
    await inPreview(h, [changes(1), changes(2)])
    h.batch.startSync()
    await answerSync(h, syncResult({ cancelled: true }))
    expect(runStates(h)).toEqual(['done', 'notRun'])
    expect(h.core.discards).toEqual([[2]])
  })

  it('between two syncs starts no further project', async () => {
    const h = harness([project('a'), project('b')])
    await inPreview(h, [changes(1), changes(2)])
    h.batch.startSync()
    h.batch.cancel()
    await answerSync(h, syncResult()) // it finished before the cancel reached it
    expect(runStates(h)).toEqual(['done', 'notRun'])
    expect(h.core.syncs).toHaveLength(1)
  })

  it('is ignored when nothing runs, and a failed cancel call is only logged', async () => {
    const h = harness([project('a')])
    h.batch.cancel()
    expect(h.core.cancels).toEqual([])
    await inPreview(h, [changes(1)])
    h.batch.cancel()
    expect(h.core.cancels).toEqual([])
    h.core.cancelOperation = async () => {
      throw new Error('no')
    }
    h.batch.startSync()
    h.batch.cancel()
    await settle()
    expect(h.warnings).toEqual(['Could not cancel:'])
  })
})

describe('a plan that would empty its target', () => {
  const emptying = (planId: number) => changes(planId, { delete: [80, 800, 0], massDeletion: massDeletion() })

  it('stops a batch started "now" at the review instead of syncing anything', async () => {
    const h = harness([project('a'), project('b')])
    await started(h, ['a', 'b'], true)
    await answerScan(h, changes(1))
    await answerScan(h, emptying(2))
    expect(h.batch.get()).toMatchObject({ phase: 'preview', autoSync: true, currentId: null })
    expect(items(h).map((i) => i.include)).toEqual([true, true])
    expect(h.held).toEqual([['b']])
    expect(h.core.syncs).toHaveLength(0)
    expect(h.core.discards).toEqual([])
  })

  it.each([
    ['nothing acknowledged', [], false],
    ['another project acknowledged', ['a'], false],
    ['the project acknowledged', ['b'], true],
  ])('starts the sync of an included verdict only when acknowledged: %s', async (_, acknowledged, starts) => {
    const h = harness([project('a'), project('b')])
    await inPreview(h, [changes(1), emptying(2)])
    h.batch.startSync(acknowledged)
    expect(h.batch.get().phase).toBe(starts ? 'syncing' : 'preview')
    expect(h.core.syncs).toHaveLength(starts ? 1 : 0)
    expect(h.core.discards).toEqual([])
  })

  it('needs no acknowledgement once that project is excluded, and its plan is discarded', async () => {
    const h = harness([project('a'), project('b')])
    await inPreview(h, [changes(1), emptying(2)])
    h.batch.setInclude('b', false)
    h.batch.startSync()
    expect(h.batch.get().phase).toBe('syncing')
    expect(h.core.discards).toEqual([[2]])
    expect(h.core.lastSync().args.planId).toBe(1)
  })

  it('lets a batch started "now" without a verdict sync as usual', async () => {
    const h = harness([project('a')])
    await started(h, ['a'], true)
    await answerScan(
      h,
      changes(1, {
        delete: [80, 800, 0],
        metaCheck: { assetsWithoutMeta: 3, metaWithoutAsset: 0, assetsWithoutMetaPaths: [], metaWithoutAssetPaths: [] },
      }),
    )
    expect(h.batch.get().phase).toBe('syncing')
    expect(h.held).toEqual([])
  })
})

describe('discarding plans', () => {
  it('closing the preview discards every plan in one call', async () => {
    const h = harness([project('a'), project('b'), project('c')])
    await inPreview(h, [changes(1), inSync(2), changes(3)])
    h.batch.setInclude('c', false)
    h.batch.close()
    expect(h.batch.get().phase).toBe('idle')
    expect(h.core.discards).toEqual([[1, 2, 3]])
  })

  it('sends nothing when there is no plan', async () => {
    const h = harness([project('a')])
    await started(h, ['a'])
    await answerScan(h, new Error('broken'))
    h.batch.close()
    expect(h.core.discards).toEqual([])
  })

  it('starting a new batch from the preview discards the previous plans first', async () => {
    const h = harness([project('a'), project('b')])
    await inPreview(h, [changes(1), changes(2)])
    h.batch.rescan()
    expect(h.core.discards).toEqual([[1, 2]])
    expect(h.batch.get()).toMatchObject({ phase: 'preflight', chosenIds: ['a', 'b'] })
  })

  it('a failed discard call is only logged', async () => {
    const h = harness([project('a')])
    await inPreview(h, [changes(1)])
    h.core.failDiscard = 'gone'
    h.batch.close()
    await settle()
    expect(h.warnings).toEqual(['Could not discard scan plans:'])
    expect(h.batch.get().phase).toBe('idle')
  })

  it('a plan that arrives after the controller was disposed is discarded at once and changes nothing', async () => {
    const h = harness([project('a'), project('b')])
    await started(h, ['a', 'b'])
    const listener = vi.fn()
    h.batch.subscribe(listener)
    h.batch.dispose()
    const before = h.batch.get()
    await answerScan(h, changes(9))
    expect(h.core.discards).toEqual([[9]])
    expect(h.batch.get()).toBe(before)
    expect(h.core.scans).toHaveLength(1)
    expect(listener).not.toHaveBeenCalled()
    expect(h.core.listening).toBe(0)
  })

  it('a sync result after dispose changes nothing', async () => {
    const h = harness([project('a'), project('b')])
    await inPreview(h, [changes(1), changes(2)])
    h.batch.startSync()
    h.batch.dispose()
    expect(h.core.discards).toEqual([[2]])
    await answerSync(h, syncResult())
    expect(h.core.syncs).toHaveLength(1)
    expect(h.finished).toEqual([])
  })
})

describe('unexpected failures', () => {
  it('end the batch with the error, discard its plans and tell the main screen', async () => {
    const h = harness([project('a'), project('b')], {
      onScanFailed: () => {
        throw new Error('The project list is gone')
      },
    })
    await started(h, ['a', 'b'])
    await answerScan(h, changes(1))
    await answerScan(h, new Error('Source folder not found'))
    expect(h.batch.get()).toMatchObject({ phase: 'error', error: 'The project list is gone', currentId: null })
    expect(h.failed).toEqual(['The project list is gone'])
    expect(h.core.discards).toEqual([[1]])
    expect(h.batch.announcement()).toBe('Something went wrong: The project list is gone')
    expect(h.titles.at(-1)).toBe('Vellamir')
    h.batch.close()
    expect(h.batch.get().phase).toBe('idle')
    expect(h.core.discards).toEqual([[1]])
  })

  it('treat a malformed scan answer as a failed scan', async () => {
    const h = harness([project('a')])
    await started(h, ['a'])
    h.core.lastScan().resolve(null as never)
    await settle()
    expect(h.batch.get().phase).toBe('preview')
    expect(items(h)[0].scan).toBe('failed')
  })

  it('in a notification after the report leave the report as it is', async () => {
    const h = harness([project('a')], {
      onFinished: () => {
        throw new Error('listener broke')
      },
    })
    await inPreview(h, [changes(1)])
    h.batch.startSync()
    await answerSync(h, syncResult())
    expect(h.batch.get().phase).toBe('report')
    expect(h.warnings).toEqual(['Could not finish the batch:'])
  })
})
