import { afterEach, describe, expect, it, vi } from 'vitest'
import { resetTransport, setTransport, type EventHandler, type Transport, type Unlisten } from '../bridge'
import {
  CommandError,
  backupSettings,
  clearKeptRuns,
  keptSpace,
  listRuns,
  previewUndo,
  undoRun,
  cancelOperation,
  defaultScope,
  discardPlans,
  errorText,
  inspectProject,
  isCancellation,
  prepareSettings,
  runSync,
  scan,
  shutdownSystem,
  subscribeBackendEvents,
  threadInfo,
} from '.'

// A transport that records calls and lets a test settle subscriptions.
function fakeTransport(answer: (cmd: string, args: Record<string, unknown>) => unknown = () => null) {
  const calls: Array<[string, Record<string, unknown>]> = []
  const handlers = new Map<string, Set<EventHandler>>()
  const pendingListens: Array<{ event: string; settle(ok: boolean): void }> = []
  const transport: Transport = {
    kind: 'http',
    async call(cmd, args) {
      calls.push([cmd, args])
      return answer(cmd, args)
    },
    listen(event, handler) {
      return new Promise<Unlisten>((resolve, reject) => {
        pendingListens.push({
          event,
          settle(ok) {
            if (!ok) return reject(new Error(`no stream for ${event}`))
            if (!handlers.has(event)) handlers.set(event, new Set())
            handlers.get(event)!.add(handler)
            resolve(() => handlers.get(event)!.delete(handler))
          },
        })
      })
    },
  }
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h(payload))
  const listening = (event: string) => handlers.get(event)?.size ?? 0
  return { transport, calls, pendingListens, emit, listening }
}

afterEach(() => {
  resetTransport()
  vi.restoreAllMocks()
})

describe('client operations', () => {
  const scope = { includeRootFiles: true, folders: ['Assets'] }
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['inspectProject', () => inspectProject('/src'), 'inspect_project', { path: '/src' }],
    ['defaultScope', () => defaultScope(), 'default_scope', {}],
    [
      'scan',
      () => scan({ source: '/s', target: '/t', scope, opId: 3, threads: null }),
      'scan',
      { source: '/s', target: '/t', scope, opId: 3, threads: null },
    ],
    ['runSync', () => runSync({ planId: 9, opId: 4, threads: 1 }), 'run_sync', { planId: 9, opId: 4, threads: 1 }],
    [
      'runSync, keeping off, with limits',
      () => runSync({ planId: 9, opId: 4, threads: null, keep: false, keepRuns: 7, keepDays: 60 }),
      'run_sync',
      { planId: 9, opId: 4, threads: null, keep: false, keepRuns: 7, keepDays: 60 },
    ],
    ['listRuns', () => listRuns('/t'), 'list_runs', { target: '/t' }],
    ['previewUndo, newest run', () => previewUndo('/t'), 'preview_undo', { target: '/t' }],
    ['previewUndo, a named run', () => previewUndo('/t', 'r1'), 'preview_undo', { target: '/t', runId: 'r1' }],
    [
      'undoRun',
      () => undoRun({ target: '/t', runId: 'r1', opId: 6 }),
      'undo_run',
      { target: '/t', runId: 'r1', opId: 6 },
    ],
    ['keptSpace', () => keptSpace('/t'), 'kept_space', { target: '/t' }],
    ['clearKeptRuns', () => clearKeptRuns('/t', 8), 'clear_kept_runs', { target: '/t', opId: 8 }],
    ['threadInfo', () => threadInfo(), 'thread_info', {}],
    ['discardPlans', () => discardPlans([1, 2]), 'discard_plans', { planIds: [1, 2] }],
    ['cancelOperation', () => cancelOperation(5), 'cancel_operation', { opId: 5 }],
    ['shutdownSystem', () => shutdownSystem(), 'shutdown_system', {}],
    ['prepareSettings', () => prepareSettings(), 'prepare_settings', {}],
    ['backupSettings', () => backupSettings(), 'backup_settings', {}],
  ])('%s sends %s with exactly its arguments', async (_name, run, cmd, args) => {
    const fake = fakeTransport()
    setTransport(fake.transport)
    await run()
    expect(fake.calls).toEqual([[cmd, args]])
  })

  it('passes results through and normalises "nothing moved" to null', async () => {
    const fake = fakeTransport((cmd) => (cmd === 'backup_settings' ? '/cfg/settings.json.bak-1' : undefined))
    setTransport(fake.transport)
    await expect(backupSettings()).resolves.toBe('/cfg/settings.json.bak-1')
    await expect(prepareSettings()).resolves.toBeNull()
  })

  it('rejects with the core sentence', async () => {
    setTransport({
      ...fakeTransport().transport,
      call: () => Promise.reject(new CommandError('Another scan or sync is already running.')),
    })
    const error = await scan({ source: 'a', target: 'b', scope, opId: 1, threads: null }).catch((e: unknown) => e)
    expect(errorText(error)).toBe('Another scan or sync is already running.')
  })
})

describe('errorText', () => {
  const cyclic: Record<string, unknown> = {}
  cyclic.self = cyclic
  it.each<[string, unknown, string]>([
    ['a string unchanged', '  Cancelled  ', '  Cancelled  '],
    ['an Error by its message', new Error('Disk full'), 'Disk full'],
    ['a CommandError by its message', new CommandError('No such plan'), 'No such plan'],
    ['an object with a string message', { message: 'From object', code: 3 }, 'From object'],
    ['an object whose message is not a string', { message: 42 }, '{"message":42}'],
    ['a plain object as JSON', { a: 1 }, '{"a":1}'],
    ['null as JSON', null, 'null'],
    ['a number as JSON', 12, '12'],
    ['undefined by its plain form', undefined, 'undefined'],
    ['a cyclic object by its plain form', cyclic, '[object Object]'],
    ['a BigInt by its plain form', 10n, '10'],
  ])('%s', (_what, error, expected) => {
    expect(errorText(error)).toBe(expected)
  })
})

describe('isCancellation', () => {
  // The core decides: the failure's kind says it, the sentence does not.
  it.each<[string, unknown, boolean]>([
    ["the core's cancelled scan", new CommandError('Cancelled', 'cancelled'), true],
    ['the kind whatever the sentence', new CommandError('Stopped.', 'cancelled'), true],
    ['the sentence without the kind', new CommandError('Cancelled'), false],
    ['another kind', new CommandError('Cancelled', 'signature'), false],
    ['a plain string', 'Cancelled', false],
    ['an Error', new Error('Cancelled'), false],
    ['an object with the kind', { message: 'Cancelled', kind: 'cancelled' }, false],
    ['null', null, false],
  ])('%s -> %s', (_label, error, expected) => {
    expect(isCancellation(error)).toBe(expected)
  })
})

describe('subscribeBackendEvents', () => {
  it('passes both events on unchanged once subscribed', async () => {
    const fake = fakeTransport()
    setTransport(fake.transport)
    const scans: unknown[] = []
    const syncs: unknown[] = []
    subscribeBackendEvents({ onScanProgress: (p) => scans.push(p), onSyncProgress: (p) => syncs.push(p) })
    expect(fake.pendingListens.map((l) => l.event)).toEqual(['scan-progress', 'sync-progress'])
    fake.pendingListens.forEach((l) => l.settle(true))
    await Promise.resolve()
    const payload = { opId: 1, phase: 'source', entries: 0 }
    fake.emit('scan-progress', payload)
    fake.emit('sync-progress', { opId: 2 })
    expect(scans).toEqual([payload])
    expect(scans[0]).toBe(payload)
    expect(syncs).toEqual([{ opId: 2 }])
  })

  it('subscribes to undo progress only for a handler, and passes it on', async () => {
    const fake = fakeTransport()
    setTransport(fake.transport)
    const undos: unknown[] = []
    const stop = subscribeBackendEvents({ onUndoProgress: (p) => undos.push(p) })
    expect(fake.pendingListens.map((l) => l.event)).toEqual(['undo-progress'])
    fake.pendingListens.forEach((l) => l.settle(true))
    await Promise.resolve()
    const payload = { opId: 3, stepsDone: 2, stepsTotal: 5, path: 'Assets/a.png' }
    fake.emit('undo-progress', payload)
    fake.emit('sync-progress', { opId: 3 })
    expect(undos).toEqual([payload])
    stop()
    expect(fake.listening('undo-progress')).toBe(0)
  })

  it('an unsubscription before the subscription completed is carried out when it completes', async () => {
    const fake = fakeTransport()
    setTransport(fake.transport)
    const seen: unknown[] = []
    const stop = subscribeBackendEvents({ onScanProgress: (p) => seen.push(p), onSyncProgress: (p) => seen.push(p) })
    stop()
    fake.pendingListens.forEach((l) => l.settle(true))
    await Promise.resolve()
    await Promise.resolve()
    expect(fake.listening('scan-progress')).toBe(0)
    expect(fake.listening('sync-progress')).toBe(0)
    fake.emit('scan-progress', { opId: 1 })
    expect(seen).toEqual([])
  })

  it('an unsubscription after completion removes the subscriptions at once', async () => {
    const fake = fakeTransport()
    setTransport(fake.transport)
    const stop = subscribeBackendEvents({ onScanProgress: () => {}, onSyncProgress: () => {} })
    fake.pendingListens.forEach((l) => l.settle(true))
    await Promise.resolve()
    expect(fake.listening('scan-progress')).toBe(1)
    stop()
    stop() // twice is harmless
    expect(fake.listening('scan-progress')).toBe(0)
    expect(fake.listening('sync-progress')).toBe(0)
  })

  it('logs a failed subscription and keeps the other one', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const fake = fakeTransport()
    setTransport(fake.transport)
    const syncs: unknown[] = []
    subscribeBackendEvents({ onScanProgress: () => {}, onSyncProgress: (p) => syncs.push(p) })
    fake.pendingListens[0].settle(false)
    fake.pendingListens[1].settle(true)
    await Promise.resolve()
    await Promise.resolve()
    expect(warn).toHaveBeenCalledTimes(1)
    expect(warn.mock.calls[0][0]).toBe('Could not listen to backend events:')
    expect(errorText(warn.mock.calls[0][1])).toBe('no stream for scan-progress')
    fake.emit('sync-progress', { opId: 7 })
    expect(syncs).toEqual([{ opId: 7 }])
  })
})
