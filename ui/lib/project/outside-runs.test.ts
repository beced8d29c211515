import { describe, expect, it } from 'vitest'
import { readContract } from '../testing/contracts'
import { PROJECT_ISSUES } from './project-checks'
import {
  OUTSIDE_RUN_OUTCOMES,
  OUTSIDE_RUN_REASONS,
  type OutsideRun,
  createOutsideRunStore,
  lastSync,
  outsideRunMap,
  outsideRunNeedsAttention,
  repairOutsideRun,
} from './outside-runs'
import { SCHEDULE_HOURS, SCHEDULE_KINDS } from '../records'
import { project } from './test-fixtures'
import { deferred } from '../testing/deferred'

interface OutsideRunsContract {
  outcomes: string[]
  reasons: string[]
  projectIssues: Record<string, string>
  scheduleKinds: string[]
  scheduleHours: number[]
}

const line = (fields: Partial<OutsideRun> = {}): OutsideRun => ({
  finishedAt: 1_000,
  startedAt: 900,
  trigger: 'scheduled',
  outcome: 'synced',
  reason: null,
  message: null,
  filesWritten: 2,
  bytesWritten: 10,
  deleted: 0,
  errorCount: 0,
  durationMs: 100,
  ...fields,
})

// The core writes these codes and words; its tests compare the same table.
it("the codes of outside runs and schedules are the shared table's", () => {
  const shared = readContract<OutsideRunsContract>('outside-runs.json')
  expect([...OUTSIDE_RUN_OUTCOMES]).toEqual(shared.outcomes)
  expect([...OUTSIDE_RUN_REASONS]).toEqual(shared.reasons)
  expect(Object.fromEntries(Object.values(PROJECT_ISSUES).map((issue) => [issue.code, issue.message]))).toEqual(
    shared.projectIssues,
  )
  expect([...SCHEDULE_KINDS]).toEqual(shared.scheduleKinds)
  expect([...SCHEDULE_HOURS]).toEqual(shared.scheduleHours)
})

describe('outside run records', () => {
  it.each<[string, unknown, OutsideRun | null]>([
    ['a complete line is kept', line(), line()],
    [
      'a held run keeps its code and sentence',
      line({ outcome: 'held', reason: 'massDeletion', message: 'Held.' }),
      line({ outcome: 'held', reason: 'massDeletion', message: 'Held.' }),
    ],
    [
      'missing counts read as 0',
      { finishedAt: 5, trigger: 'manual', outcome: 'skipped' },
      line({
        finishedAt: 5,
        startedAt: 5,
        trigger: 'manual',
        outcome: 'skipped',
        filesWritten: 0,
        bytesWritten: 0,
        durationMs: 0,
      }),
    ],
    ['an empty reason reads as none', line({ reason: '' as never }), line()],
    ['an unknown outcome is dropped', { ...line(), outcome: 'exploded' }, null],
    ['an unknown trigger is dropped', { ...line(), trigger: 'cron' }, null],
    ['a line without its time is dropped', { ...line(), finishedAt: 'now' }, null],
    ['not an object', 'synced', null],
  ])('%s', (_label, stored, expected) => {
    expect(repairOutsideRun(stored)).toEqual(expected)
  })

  it('maps the answer by project, leaving out projects without a readable run', () => {
    const map = outsideRunMap([
      { projectId: 'a', run: line() },
      { projectId: 'b', run: null },
      { projectId: 'c', run: { outcome: 'nonsense' } },
      'junk',
    ])
    expect([...map.keys()]).toEqual(['a'])
    expect(outsideRunMap(null).size).toBe(0)
  })
})

describe('the newest run of a project', () => {
  const own = {
    finishedAt: 1_000,
    outcome: 'success',
    durationMs: 0,
    bytesWritten: 0,
    filesWritten: 0,
    deleted: 0,
    errorCount: 0,
  } as const
  it.each<[string, typeof own | null, OutsideRun | undefined, 'window' | 'outside' | null]>([
    ['never synced anywhere', null, undefined, null],
    ['only the window', own, undefined, 'window'],
    ['only outside', null, line(), 'outside'],
    ['outside is newer', own, line({ finishedAt: 2_000 }), 'outside'],
    ['the window is newer', own, line({ finishedAt: 500 }), 'window'],
    ['a tie goes to the window', own, line({ finishedAt: 1_000 }), 'window'],
  ])('%s', (_label, lastRun, outside, by) => {
    expect(lastSync(project({ lastRun }), outside)?.by ?? null).toBe(by)
  })

  it.each<[OutsideRun['trigger'], OutsideRun['outcome'], boolean]>([
    ['scheduled', 'held', true],
    ['scheduled', 'failed', true],
    ['scheduled', 'synced', false],
    ['scheduled', 'skipped', false],
    ['scheduled', 'cancelled', false],
    ['manual', 'held', false],
    ['manual', 'failed', false],
  ])('a %s run that %s needs attention: %s', (trigger, outcome, needs) => {
    expect(outsideRunNeedsAttention(line({ trigger, outcome }))).toBe(needs)
  })
})

describe('the page copy of outside runs', () => {
  it('asks again once after a call under way, with the latest ids, and keeps what it had on a failure', async () => {
    const calls: string[][] = []
    const answers = [deferred<unknown>(), deferred<unknown>(), deferred<unknown>()]
    const store = createOutsideRunStore((ids) => {
      calls.push(ids)
      return answers[calls.length - 1].promise
    })
    let told = 0
    store.subscribe(() => told++)
    store.refresh(['a'])
    store.refresh(['a', 'b'])
    store.refresh(['a', 'b', 'c'])
    expect(calls).toEqual([['a']])
    answers[0].resolve([{ projectId: 'a', run: line() }])
    await answers[0].promise
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(calls).toEqual([['a'], ['a', 'b', 'c']])
    expect(store.get().has('a')).toBe(true)
    answers[1].reject(new Error('core went away'))
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(store.get().has('a')).toBe(true)
    expect(told).toBe(1)
  })
})
