// What happens when a batch ends: every project's last run is recorded,
// the user gets one toast, and an armed shut-down either counts down or is
// skipped with its reason. The main screen passes these handlers to the
// batch controller's notifications.
import type { BatchState } from '../batch/batch-state'
import type { LastRunRecord, ProjectRecord } from '../lib/records'
import { batchSummary } from './batch-summary'
import { failedRunRecord, lastRunRecord, withLastRuns } from './last-run'
import { type ResultToast, resultToast } from './result-texts'
import type { ShutdownController } from './shutdown-controller'
import { RUN_FAILED_REASON, SCAN_CANCELLED_REASON, shutdownSkipReason } from './shutdown-reasons'

export interface ResultToasts {
  show(toast: ResultToast): void
}

export interface BatchResultsDeps {
  now(): number
  // Replaces the project list (the list saves itself).
  updateProjects(update: (projects: ProjectRecord[]) => ProjectRecord[]): void
  // Grows the refresh counter, so every folder is inspected again.
  refresh(): void
  shutDownAfter(): boolean
  shutdown: ShutdownController
  toasts: ResultToasts
}

export interface BatchResults {
  onFinished(state: BatchState): void
  onScanFailed(projectId: string): void
  // For the batch endings that have no report (their own toasts are the
  // main screen's): an armed shut-down is skipped.
  onScanCancelled(event: { autoSync: boolean; previewShown: boolean }): void
  onFailed(): void
}

export const DESPITE_WARNINGS_TITLE = 'Shutting down despite warnings'
export const DESPITE_WARNINGS_TEXT =
  'Some paths were skipped during the scan (see the report). Cancel the shutdown to review them.'

export function createBatchResults(deps: BatchResultsDeps): BatchResults {
  const skipIfArmed = (reason: string) => {
    if (deps.shutDownAfter()) deps.shutdown.skip(reason)
  }

  return {
    onFinished(state) {
      const now = deps.now()
      const records = new Map<string, LastRunRecord>()
      for (const item of state.items) {
        const record = lastRunRecord(item, now)
        if (record) records.set(item.projectId, record)
      }
      deps.updateProjects((projects) => withLastRuns(projects, records))
      deps.refresh()

      const summary = batchSummary(state)
      deps.toasts.show(resultToast(summary, state.items.length))

      if (!deps.shutDownAfter()) return
      const reason = shutdownSkipReason(state)
      if (reason !== null) {
        deps.shutdown.skip(reason)
        return
      }
      if (summary.outcome === 'warnings') {
        deps.toasts.show({ kind: 'warning', title: DESPITE_WARNINGS_TITLE, description: DESPITE_WARNINGS_TEXT })
      }
      deps.shutdown.start()
    },
    onScanFailed(projectId) {
      const record = failedRunRecord(deps.now())
      deps.updateProjects((projects) => withLastRuns(projects, new Map([[projectId, record]])))
    },
    onScanCancelled({ autoSync, previewShown }) {
      if (autoSync && !previewShown) skipIfArmed(SCAN_CANCELLED_REASON)
    },
    onFailed() {
      skipIfArmed(RUN_FAILED_REASON)
    },
  }
}
