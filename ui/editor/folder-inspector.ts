// The editor's view of one folder (source or target): the path it last
// inspected, the result, whether an inspection runs, and the error of a
// failed one. A new path clears the old result at once; the same path
// inspected again (the refresh counter moved) keeps its result on screen
// until the new one arrives. Only the latest call's answer counts.
import { errorText } from '../lib/client/errors'
import type { ProjectInfo } from '../lib/client/types'
import { createListeners } from '../lib/shared-value'
import type { InspectionEntry } from '../lib/project/inspection-cache'

export interface FolderInspection extends InspectionEntry {
  path: string | null
}

export interface FolderInspector {
  get(): FolderInspection
  subscribe(listener: () => void): () => void
  // Inspects `path` when it or `refresh` differs from the last call.
  inspect(path: string | null, refresh: number): void
  dispose(): void
}

const NOTHING: FolderInspection = Object.freeze({ path: null, info: null, loading: false, error: null })

export function createFolderInspector(inspect: (path: string) => Promise<ProjectInfo>): FolderInspector {
  let state: FolderInspection = NOTHING
  let lastRefresh: number | null = null
  let call = 0
  const listeners = createListeners()

  function set(next: FolderInspection): void {
    state = next
    listeners.notify()
  }

  return {
    get: () => state,
    subscribe: listeners.subscribe,
    inspect(rawPath, refresh) {
      const path = rawPath === null || rawPath.trim() === '' ? null : rawPath
      if (path === state.path && refresh === lastRefresh) return
      lastRefresh = refresh
      const mine = ++call
      if (path === null) {
        set(NOTHING)
        return
      }
      const samePath = path === state.path
      set({ path, info: samePath ? state.info : null, loading: true, error: samePath ? state.error : null })
      inspect(path).then(
        (info) => mine === call && set({ path, info, loading: false, error: null }),
        (error: unknown) => mine === call && set({ path, info: null, loading: false, error: errorText(error) }),
      )
    },
    // Ignores the answer still on its way; the next inspect() asks again.
    dispose() {
      call++
      lastRefresh = null
    },
  }
}
