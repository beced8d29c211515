import { describe, expect, it } from 'vitest'
import { type BatchSummary, emptySummary } from './batch-summary'
import { type ReportHeadline, type ResultToast, reportHeadline, resultToast, writtenLine } from './result-texts'

function summary(fields: Partial<BatchSummary>): BatchSummary {
  return { ...emptySummary(), filesWritten: 1204, deleted: 1, durationMs: 83_000, ...fields }
}

const WRITTEN = '1,204 files written, 1 item deleted in 1m 23s.'

describe('writtenLine', () => {
  it.each([
    [{ filesWritten: 1, deleted: 0, durationMs: 850 }, '1 file written, 0 items deleted in 850 ms.'],
    [{ filesWritten: 0, deleted: 2, durationMs: 1500 }, '0 files written, 2 items deleted in 1.5s.'],
  ])('%o', (fields, line) => {
    expect(writtenLine(fields)).toBe(line)
  })
})

describe('resultToast', () => {
  it.each<{ name: string; s: Partial<BatchSummary>; items: number; toast: ResultToast }>([
    {
      name: 'success, nothing synced',
      s: { inSync: 2 },
      items: 2,
      toast: { kind: 'success', title: 'Already in sync', description: 'Nothing needed to change.' },
    },
    {
      name: 'success, one item',
      s: { synced: 1 },
      items: 1,
      toast: { kind: 'success', title: 'Sync complete', description: WRITTEN },
    },
    {
      name: 'success, several',
      s: { synced: 1, inSync: 1 },
      items: 2,
      toast: { kind: 'success', title: '2 projects in sync', description: WRITTEN },
    },
    {
      name: 'warnings with a skipped project',
      s: { outcome: 'warnings', synced: 1, skipped: 1 },
      items: 2,
      toast: { kind: 'warning', title: 'Synced with warnings', description: '1 project skipped. See the report.' },
    },
    {
      name: 'warnings from the scan',
      s: { outcome: 'warnings', synced: 2 },
      items: 2,
      toast: {
        kind: 'warning',
        title: 'Synced with warnings',
        description: 'Some paths were skipped during the scan. See the report.',
      },
    },
    {
      name: 'warnings, nothing synced',
      s: { outcome: 'warnings', inSync: 1, skipped: 2 },
      items: 3,
      toast: { kind: 'warning', title: 'Already in sync', description: '2 projects skipped. See the report.' },
    },
    {
      name: 'errors',
      s: { outcome: 'partial', withErrors: 1, errorCount: 1 },
      items: 1,
      toast: { kind: 'warning', title: 'Sync finished with 1 error', description: 'See the report for details.' },
    },
    {
      name: 'failed projects',
      s: { outcome: 'partial', synced: 1, failed: 2, errorCount: 0 },
      items: 3,
      toast: {
        kind: 'warning',
        title: 'Sync finished with problems',
        description: '2 projects failed. See the report.',
      },
    },
    {
      name: 'cancelled',
      s: { outcome: 'cancelled' },
      items: 1,
      toast: { kind: 'info', title: 'Sync cancelled', description: 'Some targets are only partially synced.' },
    },
    {
      name: 'failed, only skipped',
      s: { outcome: 'failed', skipped: 1 },
      items: 1,
      toast: { kind: 'error', title: 'Nothing was synced', description: '1 project skipped. See the report.' },
    },
    {
      name: 'failed',
      s: { outcome: 'failed', failed: 1, skipped: 1 },
      items: 2,
      toast: { kind: 'error', title: 'Sync failed', description: 'See the report for details.' },
    },
  ])('$name', ({ s, items, toast }) => {
    expect(resultToast(summary(s), items)).toEqual(toast)
  })
})

describe('reportHeadline', () => {
  const EXCLUDED_ONE = '1 project was not included and still has changes to sync.'
  const EXCLUDED_TWO = '2 projects were not included and still have changes to sync.'

  it.each<{ name: string; s: Partial<BatchSummary>; items: number; headline: ReportHeadline }>([
    {
      name: 'success, one item',
      s: { synced: 1 },
      items: 1,
      headline: { title: 'Sync complete', text: 'The target now mirrors the source within the sync scope.' },
    },
    {
      name: 'success, synced and in sync',
      s: { synced: 1, inSync: 1 },
      items: 2,
      headline: { title: '2 projects in sync', text: 'Every target now mirrors its source within the sync scope.' },
    },
    {
      name: 'success, nothing synced',
      s: { inSync: 3 },
      items: 3,
      headline: { title: 'Already in sync', text: 'Every target already mirrors its source. Nothing was changed.' },
    },
    {
      name: 'success with a project left out',
      s: { synced: 2, inSync: 1, excluded: 1 },
      items: 4,
      headline: { title: '3 projects synced', text: EXCLUDED_ONE },
    },
    {
      name: 'success with projects left out, nothing synced',
      s: { inSync: 1, excluded: 2 },
      items: 3,
      headline: { title: 'Already in sync', text: EXCLUDED_TWO },
    },
    {
      name: 'warnings from the scan',
      s: { outcome: 'warnings', synced: 1 },
      items: 1,
      headline: {
        title: 'Synced with warnings',
        text: 'Everything in the plan was synced, but some paths were skipped during the scan.',
      },
    },
    {
      name: 'warnings from the scan, a project left out',
      s: { outcome: 'warnings', synced: 1, excluded: 1 },
      items: 2,
      headline: {
        title: 'Synced with warnings',
        text: `Everything included was synced, but some paths were skipped during the scan. ${EXCLUDED_ONE}`,
      },
    },
    {
      name: 'warnings, skipped, the others synced',
      s: { outcome: 'warnings', synced: 2, skipped: 1 },
      items: 3,
      headline: { title: 'Synced with warnings', text: '1 project was skipped. The others were synced.' },
    },
    {
      name: 'warnings, skipped, the included rest synced',
      s: { outcome: 'warnings', synced: 1, skipped: 2, excluded: 1 },
      items: 4,
      headline: {
        title: 'Synced with warnings',
        text: `2 projects were skipped. Everything else that was included was synced. ${EXCLUDED_ONE}`,
      },
    },
    {
      name: 'warnings, skipped, nothing synced',
      s: { outcome: 'warnings', inSync: 1, skipped: 1 },
      items: 2,
      headline: {
        title: 'Already in sync, with warnings',
        text: '1 project was skipped. Everything else was already in sync.',
      },
    },
    {
      name: 'errors, nothing failed',
      s: { outcome: 'partial', withErrors: 1, synced: 1, errorCount: 12 },
      items: 2,
      headline: {
        title: 'Finished with 12 errors',
        text: 'Everything else was synced. Fix the problems below and rescan.',
      },
    },
    {
      name: 'a failed project, the others synced',
      s: { outcome: 'partial', failed: 1, synced: 1 },
      items: 2,
      headline: {
        title: 'Finished with problems',
        text: '1 project failed. The other projects were synced — fix the problems and rescan.',
      },
    },
    {
      name: 'a failed project, the others synced, one left out',
      s: { outcome: 'partial', failed: 1, withErrors: 1, errorCount: 1, excluded: 1 },
      items: 3,
      headline: {
        title: 'Finished with 1 error',
        text: `1 project failed. The other included projects were synced — fix the problems and rescan. ${EXCLUDED_ONE}`,
      },
    },
    {
      name: 'failed projects, the others in sync',
      s: { outcome: 'partial', failed: 2, inSync: 1 },
      items: 3,
      headline: {
        title: 'Finished with problems',
        text: '2 projects failed. The others were already in sync. Fix the problems and rescan.',
      },
    },
    {
      name: 'a failed project and a skipped one',
      s: { outcome: 'partial', failed: 1, skipped: 1, inSync: 0, withErrors: 0, synced: 0 },
      items: 2,
      headline: { title: 'Finished with problems', text: '1 project failed. Fix the problems and rescan.' },
    },
    {
      name: 'cancelled',
      s: { outcome: 'cancelled' },
      items: 2,
      headline: {
        title: 'Sync cancelled',
        text: "Projects that didn't finish are only partially synced (or not at all). Rescan to finish.",
      },
    },
    {
      name: 'nothing synced, all skipped',
      s: { outcome: 'failed', skipped: 2 },
      items: 2,
      headline: { title: 'Nothing was synced', text: '2 projects were skipped. Fix the problems below and rescan.' },
    },
    {
      name: 'failed with skipped projects',
      s: { outcome: 'failed', failed: 1, skipped: 2 },
      items: 3,
      headline: { title: 'Sync failed', text: 'No project could be synced (2 skipped). See the details below.' },
    },
    {
      name: 'failed',
      s: { outcome: 'failed', failed: 1 },
      items: 1,
      headline: { title: 'Sync failed', text: 'No project could be synced. See the details below.' },
    },
  ])('$name', ({ s, items, headline }) => {
    expect(reportHeadline(summary(s), items)).toEqual(headline)
  })
})
