import { describe, expect, it } from 'vitest'
import {
  type BatchItem,
  WORK_COST_PER_OPERATION as W,
  batchProgress,
  batchTitle,
  isIncluded,
  isStillRelevant,
  isSyncable,
  itemOutcome,
  phaseAnnouncement,
  planCost,
  runningDoneCost,
  visibleWarnings,
} from './batch-state'
import { batch, item, plan, syncPayload, syncResult } from './test-fixtures'

const GB = 1024 ** 3
const MB = 1024 ** 2

const withChanges = plan({ copy: [1, 100] })
const noChanges = plan({ unchanged: [5, 500] })

describe('derived terms', () => {
  it.each<[string, Partial<BatchItem>, boolean, boolean, boolean]>([
    // name, item, syncable, included, still relevant
    ['scanned with changes, included', { plan: withChanges, include: true, run: 'none' }, true, true, true],
    ['scanned with changes, excluded', { plan: withChanges, include: false }, true, false, false],
    ['scanned without changes', { plan: noChanges, include: true }, false, false, false],
    ['included but not run', { plan: withChanges, include: true, run: 'notRun' }, true, true, false],
    ['included and done', { plan: withChanges, include: true, run: 'done' }, true, true, true],
    ['pending scan', { scan: 'pending' }, false, false, true],
    ['scanning', { scan: 'scanning' }, false, false, true],
    ['failed scan', { scan: 'failed', scanError: 'x' }, false, false, false],
    ['skipped', { scan: 'skipped', skipReason: 'why' }, false, false, false],
    ['cancelled with a plan', { scan: 'cancelled', plan: withChanges, include: true }, false, false, false],
  ])('%s', (_name, fields, syncable, included, relevant) => {
    const it_ = item(fields)
    expect(isSyncable(it_)).toBe(syncable)
    expect(isIncluded(it_)).toBe(included)
    expect(isStillRelevant(it_)).toBe(relevant)
  })

  it('shows a cross-project warning only while its cause may still change the source', () => {
    const a = item({ projectId: 'a', plan: withChanges, include: true, warnings: [{ byId: 'b', message: 'm' }] })
    const outside = item({ projectId: 'a', warnings: [{ byId: 'gone', message: 'm' }] })
    const bIncluded = item({ projectId: 'b', plan: withChanges, include: true })
    const bExcluded = { ...bIncluded, include: false }
    const bNotRun = { ...bIncluded, run: 'notRun' as const }
    expect(visibleWarnings(batch({ items: [a, bIncluded] }), a)).toHaveLength(1)
    expect(visibleWarnings(batch({ items: [a, bExcluded] }), a)).toHaveLength(0)
    expect(visibleWarnings(batch({ items: [a, bNotRun] }), a)).toHaveLength(0)
    expect(visibleWarnings(batch({ items: [outside] }), outside)).toHaveLength(1)
  })
})

describe('work cost', () => {
  it('adds one operation worth per file and folder to the bytes', () => {
    const p = plan({ copy: [2, 1000], update: [1, 10], verify: [3, 5], delete: [4, 999, 5], unchanged: [100, 1e9] })
    expect(planCost(p)).toBe(1015 + (2 + 1 + 3 + 4 + 5) * W)
    expect(W).toBe(65_536)
  })

  const mixed = plan({ delete: [8, 0, 2], copy: [10, 1000] }) // 10 deletions, 10 files
  const cost = planCost(mixed)
  it.each([
    ['no report yet', null, 0],
    ['deleting, half done', syncPayload({ phase: 'deleting', deleteDone: 5, deleteTotal: 10 }), 5 * W],
    ['deleting, count not known yet', syncPayload({ phase: 'deleting' }), 0],
    [
      'deleting, more reported than planned',
      syncPayload({ phase: 'deleting', deleteDone: 12, deleteTotal: 10 }),
      10 * W,
    ],
    [
      'copying after deleting, no count',
      syncPayload({ doneBytes: 500, totalBytes: 1000, doneFiles: 4, totalFiles: 10 }),
      10 * W + 500 + 4 * W,
    ],
    [
      'copying, counters beyond totals',
      syncPayload({
        doneBytes: 5000,
        totalBytes: 1000,
        doneFiles: 40,
        totalFiles: 10,
        deleteDone: 10,
        deleteTotal: 10,
      }),
      cost,
    ],
  ])('%s', (_name, payload, expected) => {
    expect(runningDoneCost(mixed, payload, cost)).toBe(expected)
  })
})

describe('batchProgress', () => {
  const big = plan({ copy: [1, GB] })
  const small = plan({ copy: [1, MB] })

  it('weights projects by their work: after the large one, the batch stands just under 100%', () => {
    const p = batchProgress(
      batch({
        items: [
          item({ projectId: 'a', plan: big, run: 'done' }),
          item({ projectId: 'b', plan: small, run: 'pending' }),
        ],
      }),
    )
    expect(p.fraction).toBeCloseTo((GB + W) / (GB + MB + 2 * W), 12)
    expect(p.fraction).toBeGreaterThan(0.99)
    expect(p).toMatchObject({
      position: 2,
      count: 2,
      finished: 1,
      doneBytes: GB,
      totalBytes: GB + MB,
      doneFiles: 1,
      totalFiles: 2,
    })
    expect(p.etaSecs).toBeNull()
  })

  it('advances with files that hold no bytes', () => {
    const empty = plan({ copy: [10_000, 0] })
    const payload = syncPayload({ doneFiles: 2_500, totalFiles: 10_000 })
    const p = batchProgress(batch({ items: [item({ plan: empty, run: 'running', syncProgress: payload })] }))
    expect(p.fraction).toBe(0.25)
    expect(p).toMatchObject({ position: 1, doneFiles: 2_500, totalFiles: 10_000 })
  })

  it('leaves out items that are not in the sync', () => {
    const p = batchProgress(
      batch({
        items: [
          item({ projectId: 'x', plan: big, run: 'none' }),
          item({ projectId: 's', scan: 'skipped' }),
          item({ projectId: 'a', plan: small, run: 'running' }),
        ],
      }),
    )
    expect(p).toMatchObject({ count: 1, position: 1, totalBytes: MB, doneBytes: 0, fraction: 0 })
  })

  it('counts a failed and a not-run project as finished', () => {
    const p = batchProgress(
      batch({
        items: [
          item({ projectId: 'a', plan: small, run: 'failed' }),
          item({ projectId: 'b', plan: small, run: 'notRun' }),
        ],
      }),
    )
    expect(p).toMatchObject({ fraction: 1, finished: 2, position: 2, etaSecs: null })
  })

  it('caps the running project at its own totals', () => {
    const payload = syncPayload({ doneBytes: 2 * MB, totalBytes: MB, doneFiles: 3, totalFiles: 1 })
    const p = batchProgress(batch({ items: [item({ plan: small, run: 'running', syncProgress: payload })] }))
    expect(p).toMatchObject({ fraction: 1, doneBytes: MB, doneFiles: 1 })
  })

  it('takes the file total from the last report over the plan', () => {
    const payload = syncPayload({ totalFiles: 7 })
    const p = batchProgress(
      batch({
        items: [item({ plan: plan({ copy: [3, 10], verify: [2, 10] }), run: 'running', syncProgress: payload })],
      }),
    )
    expect(p.totalFiles).toBe(7)
    const before = batchProgress(
      batch({ items: [item({ plan: plan({ copy: [3, 10], verify: [2, 10] }), run: 'pending' })] }),
    )
    expect(before.totalFiles).toBe(5)
  })

  it('shares out finished items when nothing has a cost', () => {
    const zero = plan({ totalEntries: 1 })
    const p = batchProgress(
      batch({
        items: [
          item({ projectId: 'a', plan: zero, run: 'done' }),
          item({ projectId: 'b', plan: zero, run: 'pending' }),
        ],
      }),
    )
    expect(p.fraction).toBe(0.5)
    expect(batchProgress(batch()).fraction).toBe(0)
  })

  describe('time left', () => {
    // One running project of 100 files of 65,536 bytes (cost 200 W), half
    // done, and optionally a pending one of cost 2 W.
    const running = plan({ copy: [100, 100 * W] })
    const pendingPlan = plan({ copy: [1, W] })
    const half = { doneBytes: 50 * W, totalBytes: 100 * W, doneFiles: 50, totalFiles: 100 }

    it.each<[string, Partial<Parameters<typeof syncPayload>[0]>, number, boolean, number | null]>([
      // name, payload fields, lastCostPerSec, with a pending project, expected seconds
      ['the running rate', { ...half, costPerSec: W }, 0, false, 100],
      ['the running rate covers the pending work', { ...half, costPerSec: W }, 0, true, 102],
      ['the last rate while the running one reports none', { ...half, costPerSec: 0 }, 2 * W, false, 50],
      ['the last rate while deleting', { ...half, phase: 'deleting', costPerSec: 10 * W }, W, false, 200],
      [
        'nothing while deleting without an earlier rate',
        { ...half, phase: 'deleting', costPerSec: 10 * W, etaSecs: 9 },
        0,
        false,
        null,
      ],
      ["the core's estimate for the last project, copying", { ...half, etaSecs: 42 }, 0, false, 42],
      ["not the core's estimate while others wait", { ...half, etaSecs: 42 }, 0, true, null],
      ["not the core's estimate while finalizing", { ...half, phase: 'finalizing', etaSecs: 42 }, 0, false, null],
      ['nothing without any rate', { ...half }, 0, false, null],
    ])('%s', (_name, fields, lastCostPerSec, withPending, expected) => {
      const items = [item({ projectId: 'a', plan: running, run: 'running', syncProgress: syncPayload(fields) })]
      if (withPending) items.push(item({ projectId: 'b', plan: pendingPlan, run: 'pending' }))
      const eta = batchProgress(batch({ items, lastCostPerSec })).etaSecs
      if (expected === null) expect(eta).toBeNull()
      else expect(eta).toBeCloseTo(expected, 9)
    })

    it('uses the last rate between projects', () => {
      const p = batchProgress(
        batch({
          items: [
            item({ projectId: 'a', plan: running, run: 'done' }),
            item({ projectId: 'b', plan: pendingPlan, run: 'pending' }),
          ],
          lastCostPerSec: W,
        }),
      )
      expect(p.etaSecs).toBe(2)
      expect(p.position).toBe(2)
    })
  })
})

describe('itemOutcome', () => {
  const warned = plan({ copy: [1, 1], warnings: ['a link was skipped'] })
  it.each<[string, Partial<BatchItem>, string]>([
    ['skipped', { scan: 'skipped', skipReason: 'x' }, 'skipped'],
    ['scan failed', { scan: 'failed' }, 'failed'],
    ['scan cancelled', { scan: 'cancelled' }, 'cancelled'],
    ['synced', { plan: withChanges, run: 'done', report: syncResult() }, 'success'],
    ['synced, plan with warnings', { plan: warned, run: 'done', report: syncResult() }, 'warnings'],
    [
      'synced with errors',
      { plan: withChanges, run: 'done', report: syncResult({ errors: [{ path: 'a', message: 'm' }] }) },
      'partial',
    ],
    [
      'sync cancelled',
      { plan: withChanges, run: 'done', report: syncResult({ cancelled: true, errorCount: 2 }) },
      'cancelled',
    ],
    ['sync failed', { plan: withChanges, run: 'failed', runError: 'x' }, 'failed'],
    ['not run', { plan: withChanges, run: 'notRun' }, 'notRun'],
    ['excluded', { plan: withChanges, run: 'none' }, 'excluded'],
    ['in sync', { plan: noChanges, run: 'none' }, 'inSync'],
    ['waiting', { plan: withChanges, run: 'pending' }, 'pending'],
  ])('%s', (_name, fields, expected) => {
    expect(itemOutcome(item(fields))).toBe(expected)
  })
})

describe('window title', () => {
  const scanItems = (...states: BatchItem['scan'][]) => states.map((scan, i) => item({ projectId: `p${i}`, scan }))
  it.each<[string, Parameters<typeof batch>[0], number, string]>([
    ['idle', {}, 0, 'Vellamir'],
    ['checking', { phase: 'preflight' }, 0, 'Checking… — Vellamir'],
    ['one project scanning', { phase: 'scanning', items: scanItems('scanning', 'skipped') }, 0, 'Scanning… — Vellamir'],
    [
      'first of three',
      { phase: 'scanning', items: scanItems('scanning', 'pending', 'skipped', 'pending') },
      0,
      'Scanning 1/3 — Vellamir',
    ],
    [
      'second of three',
      { phase: 'scanning', items: scanItems('failed', 'scanning', 'pending') },
      0,
      'Scanning 2/3 — Vellamir',
    ],
    ['all ended', { phase: 'scanning', items: scanItems('scanned', 'cancelled') }, 0, 'Scanning 2/2 — Vellamir'],
    ['syncing', { phase: 'syncing' }, 0.999, '99% — Vellamir'],
    ['preview', { phase: 'preview' }, 0.5, 'Vellamir'],
    ['report', { phase: 'report' }, 1, 'Vellamir'],
  ])('%s', (_name, fields, fraction, expected) => {
    expect(batchTitle(batch(fields), fraction)).toBe(expected)
  })
})

describe('announcements', () => {
  it.each<[string, Parameters<typeof batch>[0], string]>([
    ['idle', {}, ''],
    ['checking', { phase: 'preflight', chosenIds: ['a', 'b'] }, 'Checking 2 projects'],
    [
      'scanning',
      { phase: 'scanning', items: [item({ scan: 'pending' }), item({ scan: 'skipped' })] },
      'Scanning 1 project',
    ],
    [
      'preview with changes',
      { phase: 'preview', items: [item({ plan: withChanges, include: true })] },
      'Preview ready: 1 project with changes',
    ],
    ['preview without', { phase: 'preview', items: [item({ plan: noChanges })] }, 'Preview ready: nothing to sync'],
    [
      'syncing',
      { phase: 'syncing', items: [item({ run: 'pending' }), item({ run: 'pending' }), item()] },
      'Syncing 2 projects',
    ],
    ['error', { phase: 'error', error: 'Disk gone' }, 'Something went wrong: Disk gone'],
  ])('%s', (_name, fields, expected) => {
    expect(phaseAnnouncement(batch(fields))).toBe(expected)
  })

  it('sums up the report by outcome', () => {
    const items = [
      item({ projectId: 'a', plan: withChanges, run: 'done', report: syncResult() }),
      item({ projectId: 'b', plan: noChanges }),
      item({ projectId: 'c', plan: withChanges, run: 'done', report: syncResult({ errorCount: 1 }) }),
      item({ projectId: 'd', scan: 'failed' }),
      item({ projectId: 'e', scan: 'skipped', skipReason: 'x' }),
      item({ projectId: 'f', plan: withChanges, run: 'none' }),
    ]
    expect(phaseAnnouncement(batch({ phase: 'report', items }))).toBe(
      'Sync finished: 2 in sync, 2 with problems, 1 skipped',
    )
  })
})
