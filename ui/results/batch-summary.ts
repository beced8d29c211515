// How a finished batch went as a whole: per-outcome counts, the totals of
// every sync result (its duration too), and one outcome for the batch.
import { type BatchState, itemOutcome, resultErrorCount } from '../batch/batch-state'
import type { SyncResult } from '../lib/client/types'
import type { RunOutcome } from '../lib/vocabulary'

export interface BatchSummary {
  synced: number
  inSync: number
  withErrors: number
  failed: number
  skipped: number
  notRun: number
  excluded: number
  errorCount: number
  filesWritten: number
  deleted: number
  // Files renamed within the targets instead of copied again.
  moved: number
  bytesWritten: number
  durationMs: number
  outcome: RunOutcome
}

// Files copied, updated or rewritten after verification.
export function filesWritten(result: SyncResult): number {
  return result.copied + result.updated + result.verifiedChanged
}

export function deletions(result: SyncResult): number {
  return result.deletedFiles + result.deletedDirs
}

export function emptySummary(): BatchSummary {
  return {
    synced: 0,
    inSync: 0,
    withErrors: 0,
    failed: 0,
    skipped: 0,
    notRun: 0,
    excluded: 0,
    errorCount: 0,
    filesWritten: 0,
    deleted: 0,
    moved: 0,
    bytesWritten: 0,
    durationMs: 0,
    outcome: 'success',
  }
}

export function batchSummary(state: Pick<BatchState, 'items'>): BatchSummary {
  const summary = emptySummary()
  let warnings = false
  let cancelled = false
  for (const item of state.items) {
    switch (itemOutcome(item)) {
      case 'success':
        summary.synced += 1
        break
      case 'warnings':
        summary.synced += 1
        warnings = true
        break
      case 'partial':
        summary.withErrors += 1
        break
      case 'cancelled':
        cancelled = true
        break
      case 'failed':
        summary.failed += 1
        break
      case 'skipped':
        summary.skipped += 1
        break
      case 'notRun':
        summary.notRun += 1
        cancelled = true
        break
      case 'inSync':
        summary.inSync += 1
        if ((item.plan?.warnings.length ?? 0) > 0) warnings = true
        break
      case 'excluded':
        summary.excluded += 1
        break
      case 'pending':
        break
    }
    const result = item.report
    if (result) {
      summary.errorCount += resultErrorCount(result)
      summary.filesWritten += filesWritten(result)
      summary.deleted += deletions(result)
      summary.moved += result.moved ?? 0
      summary.bytesWritten += result.bytesWritten
      // The core's own time for each sync: the one source of every duration
      // the report, its rows and the toast show.
      summary.durationMs += Math.max(0, result.durationMs)
    }
  }
  summary.outcome = batchOutcome(summary, warnings, cancelled)
  return summary
}

function batchOutcome(s: BatchSummary, warnings: boolean, cancelled: boolean): RunOutcome {
  if (cancelled) return 'cancelled'
  if (s.failed + s.skipped > 0 && s.synced + s.withErrors + s.inSync === 0) return 'failed'
  if (s.withErrors > 0 || s.failed > 0) return 'partial'
  if (warnings || s.skipped > 0) return 'warnings'
  return 'success'
}
