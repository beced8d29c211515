import { describe, expect, it } from 'vitest'
import type { BatchItem } from '../batch/batch-state'
import { type BatchSummary, batchSummary } from './batch-summary'
import { ended, report } from './test-items'

describe('batchSummary', () => {
  it.each<{ name: string; items: BatchItem[]; expected: Partial<BatchSummary> }>([
    { name: 'one synced project', items: [ended.synced('a')], expected: { synced: 1, outcome: 'success' } },
    {
      name: 'synced and already in sync',
      items: [ended.synced('a'), ended.inSync('b')],
      expected: { synced: 1, inSync: 1, outcome: 'success' },
    },
    { name: 'nothing to change', items: [ended.inSync('a')], expected: { inSync: 1, outcome: 'success' } },
    { name: 'no items at all', items: [], expected: { outcome: 'success', synced: 0 } },
    {
      name: 'scan warnings',
      items: [ended.synced('a', {}, ['Skipped link: x'])],
      expected: { synced: 1, outcome: 'warnings' },
    },
    {
      name: 'in sync with scan warnings',
      items: [ended.inSync('a', ['Unreadable: y'])],
      expected: { inSync: 1, outcome: 'warnings' },
    },
    {
      name: 'synced and skipped',
      items: [ended.synced('a'), ended.skipped('b')],
      expected: { synced: 1, skipped: 1, outcome: 'warnings' },
    },
    { name: 'errors', items: [ended.partial('a', 3)], expected: { withErrors: 1, errorCount: 3, outcome: 'partial' } },
    {
      name: 'a failed sync beside a synced one',
      items: [ended.synced('a'), ended.syncFailed('b')],
      expected: { synced: 1, failed: 1, outcome: 'partial' },
    },
    {
      name: 'a failed scan beside one in sync',
      items: [ended.inSync('a'), ended.scanFailed('b')],
      expected: { inSync: 1, failed: 1, outcome: 'partial' },
    },
    { name: 'only a failed scan', items: [ended.scanFailed('a')], expected: { failed: 1, outcome: 'failed' } },
    {
      name: 'only skipped projects',
      items: [ended.skipped('a'), ended.skipped('b')],
      expected: { skipped: 2, outcome: 'failed' },
    },
    {
      name: 'a cancelled result',
      items: [ended.synced('a'), ended.cancelled('b'), ended.notRun('c')],
      expected: { synced: 1, notRun: 1, outcome: 'cancelled' },
    },
    {
      name: 'a cancelled scan, then synced',
      items: [ended.synced('a'), ended.scanCancelled('b')],
      expected: { synced: 1, outcome: 'cancelled' },
    },
    {
      name: 'not run alone marks the batch cancelled',
      items: [ended.synced('a'), ended.notRun('b')],
      expected: { notRun: 1, outcome: 'cancelled' },
    },
    {
      name: 'a project left out',
      items: [ended.synced('a'), ended.excluded('b')],
      expected: { synced: 1, excluded: 1, outcome: 'success' },
    },
  ])('$name', ({ items, expected }) => {
    expect(batchSummary(report(items))).toMatchObject(expected)
  })

  it('adds up every result, their durations too, whatever the wall clock says', () => {
    const summary = batchSummary(report([ended.synced('a'), ended.partial('b', 5, 3), ended.cancelled('c')]))
    // Each result: 2 copied + 1 updated + 1 rewritten, 3 files and 1 folder deleted.
    expect(summary).toMatchObject({
      filesWritten: 12,
      deleted: 12,
      bytesWritten: 3 * 2048,
      errorCount: 5,
      durationMs: 3 * 1500,
    })
  })

  it('counts the larger of listed and counted errors', () => {
    expect(batchSummary(report([ended.partial('a', 0, 4)])).errorCount).toBe(4)
  })

  it.each([
    { name: 'no sync phase', fields: { syncStartedAt: null, finishedAt: null }, items: [ended.synced('a')], ms: 1500 },
    { name: 'nothing synced', fields: {}, items: [ended.excluded('a')], ms: 0 },
  ])('takes the duration from the results alone: $name', ({ fields, items, ms }) => {
    expect(batchSummary(report(items, fields)).durationMs).toBe(ms)
  })
})
