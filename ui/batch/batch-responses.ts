// How the main screen answers the batch's notifications: its own toasts for
// a cancelled scan and a failed batch, the refresh of every folder's state,
// and the results (last runs, result toast, shut-down) for the rest.
//
// Exports (stable): BatchResponsesDeps, batchResponses(deps) -> BatchNotifications,
//   SCAN_CANCELLED_TITLE, PREVIEW_SHOWN_TEXT, FAILED_TITLE
import type { BatchResults } from '../results/batch-results'
import type { BatchNotifications } from './batch-controller'

export const SCAN_CANCELLED_TITLE = 'Scan cancelled'
export const PREVIEW_SHOWN_TEXT = 'Showing the projects that finished scanning.'
export const FAILED_TITLE = 'Something went wrong'

export interface BatchToasts {
  info(title: string, description?: string): void
  error(title: string, description: string): void
}

export interface BatchResponsesDeps {
  toasts: BatchToasts
  // Every folder of the project list is inspected again.
  refresh(): void
  results(): BatchResults | null
}

export function batchResponses(deps: BatchResponsesDeps): Required<BatchNotifications> {
  return {
    onFinished(state) {
      deps.results()?.onFinished(state)
    },
    onScanFailed(projectId) {
      deps.results()?.onScanFailed(projectId)
    },
    onScanCancelled(event) {
      if (event.previewShown) {
        deps.toasts.info(SCAN_CANCELLED_TITLE, PREVIEW_SHOWN_TEXT)
      } else {
        deps.toasts.info(SCAN_CANCELLED_TITLE)
        deps.refresh()
      }
      deps.results()?.onScanCancelled(event)
    },
    onFailed(error) {
      deps.toasts.error(FAILED_TITLE, error)
      deps.refresh()
      deps.results()?.onFailed()
    },
  }
}
