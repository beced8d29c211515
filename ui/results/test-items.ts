// Batch items in each way a project can end, for the results' tests.
import type { BatchItem, BatchState } from '../batch/batch-state'
import { batch, item, plan, syncResult } from '../batch/test-fixtures'
import type { SyncResult } from '../lib/client/types'
import type { LastRunRecord, ProjectRecord } from '../lib/records'

const withChanges = () => plan({ copy: [2, 2048], delete: [1, 10, 1] })

export const ended = {
  synced: (id: string, result: Partial<SyncResult> = {}, warnings: string[] = []): BatchItem =>
    item({
      projectId: id,
      plan: plan({ copy: [2, 2048], warnings }),
      include: true,
      run: 'done',
      report: syncResult({
        copied: 2,
        updated: 1,
        verifiedChanged: 1,
        deletedFiles: 3,
        deletedDirs: 1,
        bytesWritten: 2048,
        durationMs: 1500,
        ...result,
      }),
    }),
  partial: (id: string, errorCount: number, listed = 0): BatchItem =>
    ended.synced(id, {
      errorCount,
      errors: Array.from({ length: listed }, (_, i) => ({
        path: `Assets/f${i}`,
        message: 'Permission denied (os error 13)',
      })),
    }),
  cancelled: (id: string): BatchItem => ended.synced(id, { cancelled: true }),
  inSync: (id: string, warnings: string[] = []): BatchItem => item({ projectId: id, plan: plan({ warnings }) }),
  excluded: (id: string): BatchItem => item({ projectId: id, plan: withChanges() }),
  skipped: (id: string, reason: string | null = 'Source folder not found'): BatchItem =>
    item({ projectId: id, scan: 'skipped', skipReason: reason }),
  scanFailed: (id: string): BatchItem => item({ projectId: id, scan: 'failed', scanError: 'Source folder vanished' }),
  scanCancelled: (id: string): BatchItem => item({ projectId: id, scan: 'cancelled' }),
  syncFailed: (id: string): BatchItem =>
    item({
      projectId: id,
      plan: withChanges(),
      include: true,
      run: 'failed',
      runError: 'This scan result is no longer valid. Please scan again.',
    }),
  notRun: (id: string): BatchItem => item({ projectId: id, plan: withChanges(), include: true, run: 'notRun' }),
}

export function report(items: BatchItem[], fields: Partial<BatchState> = {}): BatchState {
  return batch({ phase: 'report', items, syncStartedAt: 1_000, finishedAt: 61_000, ...fields })
}

export function project(id: string, lastRun: LastRunRecord | null = null): ProjectRecord {
  return {
    id,
    name: id,
    source: `/s/${id}`,
    target: `/t/${id}`,
    scope: { includeRootFiles: true, folders: ['Assets'] },
    targetAck: false,
    lastRun,
  }
}
