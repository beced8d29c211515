// The last run each project keeps in the settings file, written when a
// batch finishes (and at once when a project's scan fails).
import { type BatchItem, itemOutcome, resultErrorCount } from '../batch/batch-state'
import type { LastRunRecord, ProjectRecord } from '../lib/records'
import { deletions, filesWritten } from './batch-summary'

export function failedRunRecord(finishedAt: number): LastRunRecord {
  return { finishedAt, outcome: 'failed', durationMs: 0, bytesWritten: 0, filesWritten: 0, deleted: 0, errorCount: 1 }
}

// The record for one item, or null when the project keeps its earlier one
// (skipped, not included, not run, or its scan was cancelled).
export function lastRunRecord(item: BatchItem, finishedAt: number): LastRunRecord | null {
  const outcome = itemOutcome(item)
  switch (outcome) {
    case 'success':
    case 'warnings':
    case 'partial':
    case 'cancelled': {
      const result = item.run === 'done' ? item.report : null
      if (!result) return null
      return {
        finishedAt,
        outcome,
        durationMs: result.durationMs,
        bytesWritten: result.bytesWritten,
        filesWritten: filesWritten(result),
        deleted: deletions(result),
        errorCount: resultErrorCount(result),
      }
    }
    case 'failed':
      return failedRunRecord(finishedAt)
    case 'inSync':
      return {
        finishedAt,
        outcome: (item.plan?.warnings.length ?? 0) > 0 ? 'warnings' : 'success',
        durationMs: 0,
        bytesWritten: 0,
        filesWritten: 0,
        deleted: 0,
        errorCount: 0,
      }
    default:
      return null
  }
}

// The list with each recorded project's last run replaced; the same list
// when nothing changes.
export function withLastRuns(projects: ProjectRecord[], records: ReadonlyMap<string, LastRunRecord>): ProjectRecord[] {
  if (records.size === 0) return projects
  return projects.map((project) => {
    const record = records.get(project.id)
    return record ? { ...project, lastRun: record } : project
  })
}
