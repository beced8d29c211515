// The core's progress events.
import { listen, type Unlisten } from '../bridge'
import type { ScanProgress, SyncProgress, UndoProgress } from './types'

export interface BackendEventHandlers {
  onScanProgress?: (payload: ScanProgress) => void
  onSyncProgress?: (payload: SyncProgress) => void
  onUndoProgress?: (payload: UndoProgress) => void
}

// Subscribes to `scan-progress`, `sync-progress` and `undo-progress` (each
// only when its handler is given) and passes each payload
// on unchanged. Returns at once with the way to unsubscribe: subscribing
// completes later, so an unsubscription asked for before then is carried
// out as soon as the subscription completes. A subscription that fails is
// logged and the caller carries on without that event.
export function subscribeBackendEvents(handlers: BackendEventHandlers): () => void {
  let stopped = false
  const active: Unlisten[] = []

  const subscribe = <T>(event: string, handler: ((payload: T) => void) | undefined) => {
    if (!handler) return
    listen<T>(event, (payload) => {
      if (!stopped) handler(payload)
    }).then(
      (unlisten) => {
        if (stopped) unlisten()
        else active.push(unlisten)
      },
      (error: unknown) => {
        console.warn('Could not listen to backend events:', error)
      },
    )
  }

  subscribe<ScanProgress>('scan-progress', handlers.onScanProgress)
  subscribe<SyncProgress>('sync-progress', handlers.onSyncProgress)
  subscribe<UndoProgress>('undo-progress', handlers.onUndoProgress)

  return () => {
    if (stopped) return
    stopped = true
    for (const unlisten of active.splice(0)) unlisten()
  }
}
