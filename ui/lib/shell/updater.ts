// The shell's update client: check, download (with progress events),
// install and release, each naming the offered update by its handle `rid`.
// Every failure rejects with the shell's sentence (see errorText).
import { invoke, listen } from '../bridge'

// What a check offers; `rid` names it in the later calls.
export interface UpdateOffer {
  rid: number
  currentVersion: string
  version: string
  notes: string | null
  date: string | null
}

export type UpdateDownloadEvent =
  | { rid: number; event: 'started'; contentLength: number | null }
  | { rid: number; event: 'progress'; chunkLength: number }
  | { rid: number; event: 'finished' }

export const UPDATE_DOWNLOAD_EVENT = 'updater-download'

export const updater = {
  // null: no update.
  async check(options: { timeoutMs?: number } = {}): Promise<UpdateOffer | null> {
    const offer = await invoke<UpdateOffer | null>('updater.check', { ...options })
    return offer ?? null
  },
  // Resolves once the download is complete and its signature checked.
  // `onEvent` receives this download's events only, in order; when they
  // cannot be received the download still runs, without progress.
  async download(
    rid: number,
    onEvent: (event: UpdateDownloadEvent) => void,
    options: { timeoutMs?: number } = {},
  ): Promise<void> {
    let stop: (() => void) | null = null
    try {
      stop = await listen<UpdateDownloadEvent>(UPDATE_DOWNLOAD_EVENT, (payload) => {
        if (payload && payload.rid === rid) onEvent(payload)
      })
    } catch (error) {
      console.warn('Could not listen to the download progress:', error)
    }
    try {
      await invoke('updater.download', { rid, ...options })
    } finally {
      stop?.()
    }
  },
  async install(rid: number): Promise<void> {
    await invoke('updater.install', { rid })
  },
  async release(rid: number): Promise<void> {
    await invoke('updater.release', { rid })
  },
}
