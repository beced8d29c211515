import { describe, expect, it } from 'vitest'
import { type BatchItem, type BatchState, batchProgress } from '../batch/batch-state'
import { batch, item, plan, syncPayload, syncResult } from '../batch/test-fixtures'
import { addSample, createSpeedHistory } from '../lib/speed-history'
import type { SyncProgress } from '../lib/client/types'
import { OUTCOMES } from '../lib/vocabulary'
import {
  cancelConfirmText,
  overallProgress,
  progressValueText,
  projectFraction,
  syncRow,
  syncView,
  threadsTip,
} from './progress-model'

const MIB = 1_048_576

function syncing(items: BatchItem[], fields: Partial<BatchState> = {}): BatchState {
  return batch({ phase: 'syncing', items, syncStartedAt: 0, ...fields })
}

const view = (state: BatchState) => syncView(state, batchProgress(state))

const running = (id: string, payload: Partial<SyncProgress> | null, fields: Partial<BatchItem> = {}) =>
  item({
    projectId: id,
    plan: plan({ copy: [10, 10 * MIB], delete: [4, 100, 1] }),
    include: true,
    run: 'running',
    syncProgress:
      payload === null ? null : syncPayload({ totalBytes: 10 * MIB, totalFiles: 10, deleteTotal: 6, ...payload }),
    ...fields,
  })
const pending = (id: string) => item({ projectId: id, plan: plan({ copy: [1, MIB] }), include: true, run: 'pending' })
const done = (id: string, result = syncResult()) =>
  item({ projectId: id, plan: plan({ copy: [1, MIB] }), include: true, run: 'done', report: result })

describe('projectFraction', () => {
  it.each<{ name: string; p: Partial<SyncProgress>; fraction: number }>([
    {
      name: 'deleting with a total',
      p: { phase: 'deleting', deleteDone: 3, deleteTotal: 4, totalBytes: 100 },
      fraction: 0.75,
    },
    { name: 'bytes', p: { doneBytes: 25, totalBytes: 100, doneFiles: 9, totalFiles: 10 }, fraction: 0.25 },
    { name: 'files without bytes', p: { doneFiles: 3, totalFiles: 10 }, fraction: 0.3 },
    { name: 'deletions after deleting', p: { deleteDone: 1, deleteTotal: 2 }, fraction: 0.5 },
    { name: 'nothing to do', p: {}, fraction: 0 },
    { name: 'never above 1', p: { doneBytes: 300, totalBytes: 100 }, fraction: 1 },
  ])('$name', ({ p, fraction }) => {
    expect(projectFraction(syncPayload(p))).toBe(fraction)
  })
})

describe('overallProgress', () => {
  it.each([
    { previous: 0.5, fraction: 0.4, front: 0.45, overall: 0.5 },
    { previous: 0.5, fraction: 0.6, front: 0.45, overall: 0.6 },
    { previous: 0.5, fraction: 0.4, front: 0.7, overall: 0.7 },
    { previous: 0, fraction: Number.NaN, front: 0, overall: 0 },
    { previous: 0.2, fraction: 1.5, front: 0, overall: 1 },
  ])('$previous, $fraction, $front -> $overall', ({ previous, fraction, front, overall }) => {
    expect(overallProgress(previous, fraction, front)).toBe(overall)
  })
})

describe('the status line', () => {
  it.each<{
    name: string
    items: BatchItem[]
    cancelling?: boolean
    icon: string
    text: string
    position: string | null
    project: string | null
  }>([
    {
      name: 'copying, one project',
      items: [running('a', { phase: 'copying' })],
      icon: 'copy',
      text: 'Copying…',
      position: null,
      project: null,
    },
    {
      name: 'deleting',
      items: [running('a', { phase: 'deleting' })],
      icon: 'trash',
      text: 'Deleting…',
      position: null,
      project: null,
    },
    {
      name: 'finalizing',
      items: [running('a', { phase: 'finalizing' })],
      icon: 'sparkle',
      text: 'Finalizing…',
      position: null,
      project: null,
    },
    {
      name: 'flushing the drive says so, and that the drive must stay',
      items: [running('a', { phase: 'finalizing', flushing: true })],
      icon: 'drive',
      text: 'Writing everything to the drive — safe to remove it when this finishes',
      position: null,
      project: null,
    },
    {
      name: 'before the first payload',
      items: [running('a', null)],
      icon: 'spinner',
      text: 'Preparing…',
      position: null,
      project: null,
    },
    {
      name: 'nothing left to run',
      items: [done('a')],
      icon: 'spinner',
      text: 'Finishing…',
      position: null,
      project: null,
    },
    {
      name: 'cancelling wins',
      items: [running('a', { phase: 'copying' })],
      cancelling: true,
      icon: 'spinner',
      text: 'Cancelling…',
      position: null,
      project: null,
    },
    {
      name: 'several: position and the current project',
      items: [done('a'), running('b', { phase: 'copying' }), pending('c')],
      icon: 'copy',
      text: 'Copying…',
      position: ' · Project 2 of 3',
      project: 'B',
    },
    {
      name: 'several, between two projects: the next one',
      items: [done('a'), pending('c')],
      icon: 'spinner',
      text: 'Preparing…',
      position: ' · Project 2 of 2',
      project: 'C',
    },
  ])('$name', ({ items, cancelling, icon, text, position, project }) => {
    const status = view(syncing(items, { cancelling: cancelling ?? false })).status
    expect(status).toEqual({ icon, text, position, name: project })
  })
})

describe('the figures', () => {
  const labels = (state: BatchState) => view(state).figures.map((f) => [f.label, f.value, f.below])

  it('before anything is known', () => {
    expect(labels(syncing([running('a', null)]))).toEqual([
      ['Speed', '—', 'avg —'],
      ['Transferred', '0 B', 'of 10 MB'],
      ['Files', '0', 'of 10'],
      ['Time left', 'Estimating…', 'elapsed —'],
    ])
    expect(view(syncing([running('a', null)])).figures[3].valueMuted).toBe(true)
  })

  it('while copying with a live reading', () => {
    let history = createSpeedHistory()
    for (const [ms, bytes] of [
      [1000, 0],
      [3000, 4 * MIB],
    ]) {
      history = addSample(history, {
        x: 0.3,
        speed: 2 * MIB,
        elapsedMs: ms,
        projectIndex: 0,
        doneBytes: bytes,
        copying: true,
        deleting: false,
      })
    }
    const state = syncing([running('a', { phase: 'copying', doneBytes: 4 * MIB, doneFiles: 4, costPerSec: 2 * MIB })], {
      speedHistory: history,
    })
    expect(labels(state)).toEqual([
      ['Speed', '2 MB/s', 'avg 2 MB/s'],
      ['Transferred', '4 MB', 'of 10 MB'],
      ['Files', '4', 'of 10'],
      ['Time left', expect.stringMatching(/^\d+s$/), 'elapsed 3s'],
    ])
  })

  it('while flushing: no estimate, and the elapsed time goes on with every event', () => {
    let history = createSpeedHistory()
    const states = [2400, 5100].map((elapsedMs) => {
      history = addSample(history, {
        x: 1,
        speed: 0,
        elapsedMs,
        projectIndex: 0,
        doneBytes: 10 * MIB,
        copying: false,
        deleting: false,
      })
      return syncing([running('a', { phase: 'finalizing', flushing: true, doneBytes: 10 * MIB, etaSecs: 0 })], {
        speedHistory: history,
      })
    })
    expect(states.map((state) => labels(state)[3])).toEqual([
      ['Time left', 'Writing…', 'elapsed 2.4s'],
      ['Time left', 'Writing…', 'elapsed 5.1s'],
    ])
    expect(view(states[0]).speedIdle).toBe(true)
    expect(progressValueText(1, view(states[0]))).toBe('100 %, writing everything to the drive')
  })

  it('while deleting with a known total: deleted items, no speed, an idle chart', () => {
    const history = addSample(createSpeedHistory(), {
      x: 0.1,
      speed: 0,
      elapsedMs: 500,
      projectIndex: 0,
      doneBytes: 0,
      copying: false,
      deleting: true,
    })
    const state = syncing([running('a', { phase: 'deleting', deleteDone: 9, deleteTotal: 6 })], {
      speedHistory: history,
    })
    const v = view(state)
    expect(v.figures[0].value).toBe('—')
    expect(v.figures[2]).toMatchObject({ label: 'Deleted items', value: '6', below: 'of 6' })
    expect(v.speedIdle).toBe(true)
  })

  it.each<{ name: string; payload: Partial<SyncProgress> | null; idle: boolean }>([
    { name: 'no payload', payload: null, idle: true },
    { name: 'copying', payload: { phase: 'copying' }, idle: false },
    { name: 'deleting without a total', payload: { phase: 'deleting', deleteTotal: 0 }, idle: false },
    { name: 'finalizing', payload: { phase: 'finalizing' }, idle: true },
  ])('speed is idle: $name -> $idle', ({ payload, idle }) => {
    expect(view(syncing([running('a', payload)])).speedIdle).toBe(idle)
  })
})

describe('the error badge', () => {
  it('adds the larger error count of each finished project and the running errors', () => {
    const listed = Array.from({ length: 3 }, (_, i) => ({ path: `f${i}`, message: 'x' }))
    const state = syncing([
      done('a', syncResult({ errorCount: 5, errors: listed })),
      done('b', syncResult({ errorCount: 0, errors: listed.slice(0, 2) })),
      running('c', { errors: 4 }),
    ])
    expect(view(state).errorCount).toBe(11)
  })
})

describe('strips and the batch list', () => {
  it('one project: no current-project strip and no list', () => {
    const v = view(syncing([running('a', { phase: 'copying' })]))
    expect(v.currentProject).toBeNull()
    expect(v.showList).toBe(false)
    expect(v.heading).toBe('Syncing')
    expect(v.cancelLabel).toBe('Cancel sync')
  })

  it('one syncing project beside others that do not sync: a list but no strip', () => {
    const v = view(syncing([running('a', { phase: 'copying' }), item({ projectId: 'b', plan: plan() })]))
    expect(v.currentProject).toBeNull()
    expect(v.showList).toBe(true)
  })

  it.each<{ name: string; current: BatchItem; strip: object }>([
    {
      name: 'running and copying',
      current: running('b', { phase: 'copying', doneBytes: 5 * MIB, doneFiles: 1234, totalFiles: 2000 }),
      strip: { name: 'B', target: '/dst/b', running: true, right: '50%', line: '5 MB of 10 MB · 1,234 of 2,000 files' },
    },
    {
      name: 'deleting',
      current: running('b', { phase: 'deleting', deleteDone: 7, deleteTotal: 6 }),
      strip: { right: '100%', line: 'Deleting · 6 of 6 items' },
    },
    {
      name: 'before its first payload',
      current: running('b', null),
      strip: { right: '0%', line: '0 B of 10 MB · 0 of … files' },
    },
  ])('current project: $name', ({ current, strip }) => {
    const v = view(syncing([done('a'), current, pending('c')]))
    expect(v.currentProject).toMatchObject(strip)
    expect(v.heading).toBe('Syncing 3 projects')
    expect(v.cancelLabel).toBe('Cancel the batch sync')
  })

  it('a waiting project reads "Waiting"', () => {
    expect(view(syncing([done('a'), pending('c')])).currentProject).toMatchObject({
      name: 'C',
      right: 'Waiting',
      running: false,
    })
  })

  it.each<{ name: string; item: BatchItem; row: object }>([
    {
      name: 'pending',
      item: pending('a'),
      row: { text: 'Waiting', label: 'Waiting', icon: OUTCOMES.pending.icon, iconTone: 'muted' },
    },
    {
      name: 'running, before a payload',
      item: running('a', null),
      row: { text: 'Starting…', active: true, icon: 'spinner' },
    },
    { name: 'running', item: running('a', { doneBytes: 2.5 * MIB }), row: { text: 'Syncing · 25%', active: true } },
    {
      name: 'done',
      item: done('a'),
      row: { text: 'Done', icon: OUTCOMES.success.icon, label: 'Synced', iconTone: 'success' },
    },
    {
      name: 'done with errors',
      item: done('a', syncResult({ errorCount: 2 })),
      row: { text: '2 errors', textTone: 'destructive', label: 'Finished with errors' },
    },
    {
      name: 'cancelled',
      item: done('a', syncResult({ cancelled: true, errorCount: 3 })),
      row: { text: 'Cancelled', label: 'Cancelled', icon: OUTCOMES.cancelled.icon },
    },
    {
      name: 'failed',
      item: item({ plan: plan({ copy: [1, 1] }), run: 'failed', runError: 'No space left' }),
      row: { text: 'Failed', textTone: 'destructive', detail: 'No space left', iconTone: 'destructive' },
    },
    {
      name: 'not run',
      item: item({ plan: plan({ copy: [1, 1] }), run: 'notRun' }),
      row: { text: 'Not run', label: 'Not run' },
    },
    {
      name: 'in sync',
      item: item({ plan: plan() }),
      row: { text: 'Already in sync', label: 'Already in sync', iconTone: 'success' },
    },
    {
      name: 'skipped',
      item: item({ scan: 'skipped', skipReason: 'Source folder not found' }),
      row: { text: 'Skipped', detail: 'Source folder not found', iconTone: 'warning' },
    },
    {
      name: 'scan failed',
      item: item({ scan: 'failed', scanError: 'gone' }),
      row: { text: 'Scan failed', textTone: 'destructive', detail: 'gone', detailTone: 'destructive' },
    },
    {
      name: 'not included',
      item: item({ plan: plan({ copy: [1, 1] }) }),
      row: { text: 'Not included', label: 'Not included' },
    },
    { name: 'scan cancelled', item: item({ scan: 'cancelled' }), row: { text: '—', label: 'Cancelled' } },
  ])('row: $name', ({ item: it, row }) => {
    expect(syncRow(it)).toMatchObject(row)
  })
})

describe('texts', () => {
  it.each([
    { speed: '12 MB/s', etaSecs: 61, overall: 0.429, text: '42 %, 12 MB/s, about 1m 01s left' },
    { speed: null, etaSecs: null, overall: 0, text: '0 %, estimating time left' },
  ])('value text $text', ({ speed, etaSecs, overall, text }) => {
    expect(progressValueText(overall, { speed, etaSecs })).toBe(text)
  })

  it.each([
    [1, 'Single-threaded: one file at a time'],
    [8, '8 worker threads copy, verify and delete in parallel'],
  ])('threads %s', (threads, tip) => {
    expect(threadsTip(threads)).toBe(tip)
  })

  it.each([
    {
      several: false,
      pendingCount: 0,
      text: 'Files already copied or deleted stay that way, so the target will be partially synced. Scan again later to finish the job.',
    },
    {
      several: true,
      pendingCount: 2,
      text: "The current project stops and stays partially synced; the remaining 2 projects won't run. Scan again later to finish the job.",
    },
    {
      several: true,
      pendingCount: 0,
      text: 'The current project stops and stays partially synced. Scan again later to finish the job.',
    },
  ])('cancel confirmation: $text', ({ several, pendingCount, text }) => {
    expect(cancelConfirmText({ several, pendingCount })).toBe(text)
  })
})
