// How the main screen answers the batch's notifications: its own toasts for
// a cancelled scan and a failed batch, the refresh of every folder's state,
// and the results (last runs, result toast, shut-down) for the rest.
import { countWord, formatInteger } from '../lib/format'
import type { BatchResults } from '../results/batch-results'
import type { BatchNotifications } from '../batch/batch-controller'
import type { BatchItem } from '../batch/batch-state'

export const SCAN_CANCELLED_TITLE = 'Scan cancelled'
export const PREVIEW_SHOWN_TEXT = 'Showing the projects that finished scanning.'
export const FAILED_TITLE = 'Something went wrong'
export const SYNC_HELD_TITLE = 'Sync held for review'

// Why a batch started "now" shows the review instead of syncing.
export function syncHeldText(items: readonly BatchItem[]): string {
  const verdict = items.length === 1 ? items[0].plan?.massDeletion : null
  if (verdict) {
    return `“${items[0].name}” would delete ${countWord(verdict.deleteFiles, 'file')} of the ${formatInteger(verdict.targetFiles)} in its target. Check it before syncing.`
  }
  return `${countWord(items.length, 'project')} would delete most of their targets. Check them before syncing.`
}

export interface BatchToasts {
  info(title: string, description?: string): void
  warning(title: string, description: string): void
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
    onSyncHeld(items) {
      deps.toasts.warning(SYNC_HELD_TITLE, syncHeldText(items))
    },
    onFailed(error) {
      deps.toasts.error(FAILED_TITLE, error)
      deps.refresh()
      deps.results()?.onFailed()
    },
  }
}
