// What the core said about each folder of the project list: its inspection
// result, whether an inspection runs, and the error of a failed one.
//
// The input is the set of folder paths and a refresh counter. Each change of
// the input starts, after a short pause (so that typing or a burst of edits
// costs one pass), a pass that inspects the paths that need it, a few at a
// time in sorted order: all of them when the counter moved since the last
// completed pass, else only those never inspected. A new input interrupts a
// running pass: it starts no more calls and ignores their answers, and
// whatever it left unfinished is inspected by the next pass.
import { errorText } from '../client/errors'
import type { ProjectInfo } from '../client/types'
import { createListeners } from '../shared-value'

export const INSPECTION_DELAY_MS = 150
export const MAX_INSPECTIONS = 3

export interface InspectionEntry {
  info: ProjectInfo | null
  loading: boolean
  error: string | null
}

export type InspectionMap = ReadonlyMap<string, InspectionEntry>

export interface InspectionCache {
  get(): InspectionMap
  subscribe(listener: () => void): () => void
  setInput(paths: readonly string[], refresh: number): void
  dispose(): void
}

export interface InspectionCacheDeps {
  inspect(path: string): Promise<ProjectInfo>
  delayMs?: number
  maxConcurrent?: number
}

interface Pass {
  refresh: number
  live: boolean
  timer: ReturnType<typeof setTimeout> | null
  pending: Set<string>
}

function sameInput(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((path, i) => path === b[i])
}

export function createInspectionCache(deps: InspectionCacheDeps): InspectionCache {
  const delayMs = deps.delayMs ?? INSPECTION_DELAY_MS
  const maxConcurrent = deps.maxConcurrent ?? MAX_INSPECTIONS
  let entries: Map<string, InspectionEntry> = new Map()
  let paths: string[] = []
  let inSet = new Set<string>()
  let refresh: number | null = null
  let completedRefresh: number | null = null
  let pass: Pass | null = null
  const listeners = createListeners()

  function publish(next: Map<string, InspectionEntry>): void {
    entries = next
    listeners.notify()
  }

  function update(change: (draft: Map<string, InspectionEntry>) => void): void {
    const draft = new Map(entries)
    change(draft)
    publish(draft)
  }

  // Entries it marked and never answered lose their loading flag; those
  // without any result are dropped so that the next pass inspects them.
  function interrupt(): void {
    if (!pass) return
    const stopped = pass
    pass = null
    stopped.live = false
    if (stopped.timer !== null) clearTimeout(stopped.timer)
    if (stopped.pending.size === 0) return
    update((draft) => {
      for (const path of stopped.pending) {
        const entry = draft.get(path)
        if (!entry || !entry.loading) continue
        if (entry.info === null && entry.error === null) draft.delete(path)
        else draft.set(path, { ...entry, loading: false })
      }
    })
  }

  function needsInspection(path: string, full: boolean): boolean {
    if (full) return true
    const entry = entries.get(path)
    return !entry || (entry.loading && entry.info === null && entry.error === null)
  }

  function answer(current: Pass, path: string, entry: InspectionEntry): void {
    current.pending.delete(path)
    if (!current.live || !inSet.has(path)) return
    update((draft) => draft.set(path, entry))
  }

  async function worker(current: Pass, queue: string[]): Promise<void> {
    while (current.live && queue.length > 0) {
      const path = queue.shift()!
      try {
        const info = await deps.inspect(path)
        answer(current, path, { info, loading: false, error: null })
      } catch (error) {
        answer(current, path, { info: null, loading: false, error: errorText(error) })
      }
    }
  }

  async function run(current: Pass, toInspect: string[]): Promise<void> {
    current.timer = null
    update((draft) => {
      for (const path of [...draft.keys()]) if (!inSet.has(path)) draft.delete(path)
      for (const path of toInspect) {
        const earlier = draft.get(path)
        draft.set(path, { info: earlier?.info ?? null, loading: true, error: null })
        current.pending.add(path)
      }
    })
    const queue = [...toInspect]
    const workers = Array.from({ length: Math.min(maxConcurrent, queue.length) }, () => worker(current, queue))
    await Promise.all(workers)
    if (!current.live) return
    completedRefresh = current.refresh
    pass = null
  }

  function start(): void {
    const full = refresh !== completedRefresh
    const toInspect = paths.filter((path) => needsInspection(path, full))
    if (toInspect.length === 0) return
    const current: Pass = { refresh: refresh!, live: true, timer: null, pending: new Set() }
    pass = current
    current.timer = setTimeout(() => void run(current, toInspect), delayMs)
  }

  return {
    get: () => entries,
    subscribe: listeners.subscribe,
    setInput(input, nextRefresh) {
      const nextPaths = [...new Set(input.filter((path) => path !== ''))].sort()
      if (nextRefresh === refresh && sameInput(nextPaths, paths)) return
      interrupt()
      paths = nextPaths
      inSet = new Set(nextPaths)
      refresh = nextRefresh
      start()
    },
    // Stops the running pass and forgets the input; the entries stay, and
    // the next input starts afresh.
    dispose() {
      interrupt()
      paths = []
      inSet = new Set()
      refresh = null
    },
  }
}
