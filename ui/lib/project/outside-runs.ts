// Runs made with the window closed (a project's schedule, or the command
// line's `sync --project`): their records as the core hands them over, which
// of a project's runs is the newest, and whether it needs the user.
import { outsideRuns, type OutsideRun, type OutsideRunEntry } from '../client'
import type { LastRunRecord, ProjectRecord } from '../records'
import { isPlainObject } from '../records'

export type { OutsideRun } from '../client'

export const OUTSIDE_RUN_OUTCOMES = ['synced', 'held', 'failed', 'skipped', 'cancelled'] as const
export const OUTSIDE_RUN_REASONS = [
  'massDeletion',
  'scanFailed',
  'syncFailed',
  'syncErrors',
  'notConfirmed',
  'targetAbsent',
  'targetBusy',
] as const

const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value >= 0
const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null)

// A record line the window can show, else null. Lines come from another
// program (perhaps another version), so nothing is taken on trust.
export function repairOutsideRun(value: unknown): OutsideRun | null {
  if (!isPlainObject(value)) return null
  const { outcome, trigger, finishedAt } = value
  if (typeof outcome !== 'string' || !(OUTSIDE_RUN_OUTCOMES as readonly string[]).includes(outcome)) return null
  if (trigger !== 'scheduled' && trigger !== 'manual') return null
  if (!isCount(finishedAt)) return null
  const count = (field: unknown) => (isCount(field) ? field : 0)
  return {
    finishedAt,
    startedAt: isCount(value.startedAt) ? value.startedAt : finishedAt,
    trigger,
    outcome: outcome as OutsideRun['outcome'],
    reason: textOrNull(value.reason),
    message: textOrNull(value.message),
    filesWritten: count(value.filesWritten),
    bytesWritten: count(value.bytesWritten),
    deleted: count(value.deleted),
    errorCount: count(value.errorCount),
    durationMs: count(value.durationMs),
  }
}

export type OutsideRunMap = ReadonlyMap<string, OutsideRun>

export function outsideRunMap(entries: unknown): Map<string, OutsideRun> {
  const map = new Map<string, OutsideRun>()
  if (!Array.isArray(entries)) return map
  for (const entry of entries as OutsideRunEntry[]) {
    if (!isPlainObject(entry) || typeof entry.projectId !== 'string') continue
    const run = repairOutsideRun(entry.run)
    if (run) map.set(entry.projectId, run)
  }
  return map
}

// The run the row shows: the window's own or one made outside it,
// whichever finished last (the window's on a tie).
export type LastSync = { by: 'window'; run: LastRunRecord } | { by: 'outside'; run: OutsideRun }

export function lastSync(project: ProjectRecord, outside: OutsideRun | undefined): LastSync | null {
  const own = project.lastRun
  if (outside && (own === null || outside.finishedAt > own.finishedAt)) return { by: 'outside', run: outside }
  return own === null ? null : { by: 'window', run: own }
}

// A scheduled run that was held or failed: nobody saw it happen, so the row
// says so until a newer run takes its place.
export function outsideRunNeedsAttention(run: OutsideRun): boolean {
  return run.trigger === 'scheduled' && (run.outcome === 'held' || run.outcome === 'failed')
}

// ---- The page's copy ----------------------------------------------------------

export interface OutsideRunStore {
  get(): OutsideRunMap
  subscribe(listener: () => void): () => void
  // Asks the core again for these projects; a call while one is under way
  // asks once more when it ends.
  refresh(projectIds: readonly string[]): void
}

export function createOutsideRunStore(fetch: (ids: string[]) => Promise<unknown> = outsideRuns): OutsideRunStore {
  let current: OutsideRunMap = new Map()
  const listeners = new Set<() => void>()
  let running = false
  let queued: string[] | null = null

  const run = (ids: string[]) => {
    running = true
    fetch(ids)
      .then((entries) => {
        current = outsideRunMap(entries)
        listeners.forEach((listener) => listener())
      })
      // What was known stays: the record is a courtesy, the rows work without it.
      .catch(() => undefined)
      .finally(() => {
        running = false
        const next = queued
        queued = null
        if (next) run(next)
      })
  }

  return {
    get: () => current,
    subscribe(listener) {
      listeners.add(listener)
      return () => listeners.delete(listener)
    },
    refresh(projectIds) {
      const ids = [...projectIds]
      if (running) queued = ids
      else run(ids)
    },
  }
}
