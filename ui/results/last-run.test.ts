import { describe, expect, it } from 'vitest'
import type { BatchItem } from '../batch/batch-state'
import type { LastRunRecord } from '../lib/records'
import { failedRunRecord, lastRunRecord, withLastRuns } from './last-run'
import { ended, project } from './test-items'

const AT = 1_700_000_000_000
const zeros = { durationMs: 0, bytesWritten: 0, filesWritten: 0, deleted: 0 }

describe('lastRunRecord', () => {
  it.each<{ name: string; item: BatchItem; record: LastRunRecord | null }>([
    {
      name: 'a synced project keeps its result',
      item: ended.synced('a'),
      record: {
        finishedAt: AT,
        outcome: 'success',
        durationMs: 1500,
        bytesWritten: 2048,
        filesWritten: 4,
        deleted: 4,
        errorCount: 0,
      },
    },
    {
      name: 'with scan warnings',
      item: ended.synced('a', {}, ['Skipped link: x']),
      record: {
        finishedAt: AT,
        outcome: 'warnings',
        durationMs: 1500,
        bytesWritten: 2048,
        filesWritten: 4,
        deleted: 4,
        errorCount: 0,
      },
    },
    {
      name: 'with errors, counting the larger number',
      item: ended.partial('a', 5, 3),
      record: {
        finishedAt: AT,
        outcome: 'partial',
        durationMs: 1500,
        bytesWritten: 2048,
        filesWritten: 4,
        deleted: 4,
        errorCount: 5,
      },
    },
    {
      name: 'a cancelled sync',
      item: ended.cancelled('a'),
      record: {
        finishedAt: AT,
        outcome: 'cancelled',
        durationMs: 1500,
        bytesWritten: 2048,
        filesWritten: 4,
        deleted: 4,
        errorCount: 0,
      },
    },
    {
      name: 'a failed sync',
      item: ended.syncFailed('a'),
      record: { finishedAt: AT, outcome: 'failed', ...zeros, errorCount: 1 },
    },
    {
      name: 'a failed scan',
      item: ended.scanFailed('a'),
      record: { finishedAt: AT, outcome: 'failed', ...zeros, errorCount: 1 },
    },
    {
      name: 'no changes',
      item: ended.inSync('a'),
      record: { finishedAt: AT, outcome: 'success', ...zeros, errorCount: 0 },
    },
    {
      name: 'no changes, with scan warnings',
      item: ended.inSync('a', ['Unreadable: y']),
      record: { finishedAt: AT, outcome: 'warnings', ...zeros, errorCount: 0 },
    },
    { name: 'skipped', item: ended.skipped('a'), record: null },
    { name: 'not included', item: ended.excluded('a'), record: null },
    { name: 'not run', item: ended.notRun('a'), record: null },
    { name: 'a cancelled scan', item: ended.scanCancelled('a'), record: null },
  ])('$name', ({ item, record }) => {
    expect(lastRunRecord(item, AT)).toEqual(record)
  })
})

describe('withLastRuns', () => {
  it('replaces the records it has and keeps the others', () => {
    const earlier = failedRunRecord(AT - 1000)
    const list = [project('a', earlier), project('b', earlier)]
    const next = withLastRuns(list, new Map([['b', failedRunRecord(AT)]]))
    expect(next[0]).toBe(list[0])
    expect(next[1].lastRun?.finishedAt).toBe(AT)
    expect(list[1].lastRun).toBe(earlier)
  })

  it('gives back the same list when there is nothing to record', () => {
    const list = [project('a')]
    expect(withLastRuns(list, new Map())).toBe(list)
  })
})
