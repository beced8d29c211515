// The records the interface keeps in the settings file, and the rules that
// turn whatever was stored into a usable record. Every stored value goes
// through a repair here, so the screens only ever see well-formed records.

import type { SyncScope, ThreadInfo } from './client/types'
import { isUsableFolderName } from './folder-names'

export type { SyncScope, ThreadInfo } from './client/types'

// 'undone' was added later: files that do not know it read as before, and
// no earlier outcome changed its meaning.
export const LAST_RUN_OUTCOMES = ['success', 'warnings', 'partial', 'cancelled', 'failed', 'undone'] as const
export type LastRunOutcome = (typeof LAST_RUN_OUTCOMES)[number]

// For an undo ('undone'), `filesWritten` counts what it restored, `deleted`
// what it removed and `movedAside` the changed files it set aside.
export interface LastRunRecord {
  finishedAt: number
  outcome: LastRunOutcome
  durationMs: number
  bytesWritten: number
  filesWritten: number
  deleted: number
  errorCount: number
  movedAside?: number
}

export interface ProjectRecord {
  id: string
  name: string
  source: string | null
  target: string | null
  scope: SyncScope
  targetAck: boolean
  lastRun: LastRunRecord | null
  // "Keep what a sync replaces or deletes": on unless stored as false, so
  // records saved before the setting existed keep.
  keep?: false
  // When the project syncs itself with the window closed; absent is off.
  schedule?: ProjectSchedule
}

// ---- Schedule ----------------------------------------------------------------

export const SCHEDULE_KINDS = ['off', 'daily', 'hours', 'login'] as const
export type ScheduleKind = (typeof SCHEDULE_KINDS)[number]
// Intervals that divide the day, so the runs keep their spacing across midnight.
export const SCHEDULE_HOURS: readonly number[] = [1, 2, 3, 4, 6, 8, 12]

// `time` ("HH:MM") only for daily, `everyHours` only for hours.
export interface ProjectSchedule {
  kind: Exclude<ScheduleKind, 'off'>
  time?: string
  everyHours?: number
  onlyWhenTargetPresent: boolean
}

const TIME_OF_DAY = /^(\d{2}):(\d{2})$/

// "HH:MM" within 00:00 to 23:59.
export function isTimeOfDay(text: string): boolean {
  const match = TIME_OF_DAY.exec(text)
  return match !== null && Number(match[1]) <= 23 && Number(match[2]) <= 59
}

// A stored schedule the core would accept, else null (off): a damaged one
// must not start runs nobody chose.
export function repairSchedule(value: unknown): ProjectSchedule | null {
  if (!isPlainObject(value)) return null
  const onlyWhenTargetPresent = value.onlyWhenTargetPresent === true
  switch (value.kind) {
    case 'daily':
      return typeof value.time === 'string' && isTimeOfDay(value.time)
        ? { kind: 'daily', time: value.time, onlyWhenTargetPresent }
        : null
    case 'hours':
      return typeof value.everyHours === 'number' && SCHEDULE_HOURS.includes(value.everyHours)
        ? { kind: 'hours', everyHours: value.everyHours, onlyWhenTargetPresent }
        : null
    case 'login':
      return { kind: 'login', onlyWhenTargetPresent }
    default:
      return null
  }
}

export const THEMES = ['system', 'light', 'dark'] as const
export type ThemePreference = (typeof THEMES)[number]
export type Appearance = 'light' | 'dark'

export type ThreadsSetting = 'auto' | number

export interface AppSettings {
  multiThreaded: boolean
  threads: ThreadsSetting
  theme: ThemePreference
  // How many kept runs each target holds, and for how many days.
  keepRuns: number
  keepDays: number
}

export const KEEP_RUNS_LIMITS = { min: 1, max: 1000, default: 5 } as const
export const KEEP_DAYS_LIMITS = { min: 1, max: 3650, default: 30 } as const

export const DEFAULT_APP_SETTINGS: Readonly<AppSettings> = Object.freeze({
  multiThreaded: true,
  threads: 'auto',
  theme: 'system',
  keepRuns: KEEP_RUNS_LIMITS.default,
  keepDays: KEEP_DAYS_LIMITS.default,
})

export const THREAD_CHOICES: readonly number[] = [2, 4, 6, 8, 12, 16, 24, 32]
export const MIN_CHOSEN_THREADS = 2
export const MAX_CHOSEN_THREADS = 32
// The core's automatic count is one thread per logical processor, at most
// this many.
export const AUTOMATIC_THREAD_CAP = 16

// Used when the core cannot tell its default scope.
export function fallbackDefaultScope(): SyncScope {
  return { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] }
}

export const UNTITLED_PROJECT = 'Untitled project'

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value)
}

export function isBlank(value: string): boolean {
  return value.trim() === ''
}

// ---- Scope ---------------------------------------------------------------

// Keeps the first spelling of each usable top-level folder name, in order:
// trimmed, and only names the core accepts.
export function normalizeScope(scope: SyncScope): SyncScope {
  const folders: string[] = []
  const seen = new Set<string>()
  for (const raw of scope.folders) {
    const name = raw.trim()
    const key = name.toLowerCase()
    if (!isUsableFolderName(name) || seen.has(key)) continue
    seen.add(key)
    folders.push(name)
  }
  return { includeRootFiles: scope.includeRootFiles, folders }
}

export function isValidScope(value: unknown): value is SyncScope {
  return (
    isPlainObject(value) &&
    typeof value.includeRootFiles === 'boolean' &&
    Array.isArray(value.folders) &&
    value.folders.every((folder) => typeof folder === 'string')
  )
}

function scopeKey(scope: SyncScope): string[] {
  return scope.folders.map((folder) => folder.toLowerCase()).sort()
}

// Order and letter case of the folders do not matter.
export function scopesEqual(a: SyncScope, b: SyncScope): boolean {
  if (a.includeRootFiles !== b.includeRootFiles) return false
  const left = scopeKey(a)
  const right = scopeKey(b)
  return left.length === right.length && left.every((folder, i) => folder === right[i])
}

export function isScopeEmpty(scope: SyncScope): boolean {
  return !scope.includeRootFiles && scope.folders.length === 0
}

// A stored scope when it is well-formed, else (a copy of) the default.
export function repairScope(value: unknown, defaultScope: SyncScope): SyncScope {
  return normalizeScope(isValidScope(value) ? value : defaultScope)
}

// ---- Project record ------------------------------------------------------

// The last component of a path written with "/" or "\" separators.
export function folderName(path: string): string {
  const trimmed = path.trim()
  if (trimmed === '') return ''
  const stripped = trimmed.replace(/[/\\]+$/, '')
  if (stripped === '') return '/'
  const pieces = stripped.split(/[/\\]+/).filter((piece) => piece !== '')
  return pieces[pieces.length - 1] ?? ''
}

export function displayName(project: Pick<ProjectRecord, 'name' | 'source'>): string {
  const name = project.name.trim()
  if (name !== '') return name
  const fromSource = project.source === null ? '' : folderName(project.source)
  return fromSource !== '' ? fromSource : UNTITLED_PROJECT
}

export function repairFolderPath(value: unknown): string | null {
  return typeof value === 'string' && !isBlank(value) ? value : null
}

export function repairLastRun(value: unknown): LastRunRecord | null {
  if (!isPlainObject(value)) return null
  const outcome = value.outcome
  if (typeof outcome !== 'string' || !(LAST_RUN_OUTCOMES as readonly string[]).includes(outcome)) {
    return null
  }
  if (!isFiniteNumber(value.finishedAt)) return null
  const count = (field: unknown): number => (isFiniteNumber(field) ? field : 0)
  return {
    finishedAt: value.finishedAt,
    outcome: outcome as LastRunOutcome,
    durationMs: count(value.durationMs),
    bytesWritten: count(value.bytesWritten),
    filesWritten: count(value.filesWritten),
    deleted: count(value.deleted),
    errorCount: count(value.errorCount),
    ...(outcome === 'undone' ? { movedAside: count(value.movedAside) } : {}),
  }
}

export interface RepairedProject {
  project: ProjectRecord
  // The stored id was missing or empty and a new one was made.
  freshId: boolean
}

// Turns one stored element into a record; null for an element that is not an
// object at all.
export function repairProject(value: unknown, defaultScope: SyncScope, newId: () => string): RepairedProject | null {
  if (!isPlainObject(value)) return null
  const source = repairFolderPath(value.source)
  const keepId = typeof value.id === 'string' && value.id !== ''
  return {
    project: {
      id: keepId ? (value.id as string) : newId(),
      name: typeof value.name === 'string' ? value.name : source === null ? '' : folderName(source),
      source,
      target: repairFolderPath(value.target),
      scope: repairScope(value.scope, defaultScope),
      targetAck: value.targetAck === true,
      lastRun: repairLastRun(value.lastRun),
      ...(value.keep === false ? { keep: false as const } : {}),
      ...scheduleField(repairSchedule(value.schedule)),
    },
    freshId: !keepId,
  }
}

// The record as it is written: fields in their fixed order, scope normalised.
export function projectForStorage(project: ProjectRecord): ProjectRecord {
  return {
    id: project.id,
    name: project.name,
    source: project.source,
    target: project.target,
    scope: normalizeScope(project.scope),
    targetAck: project.targetAck,
    lastRun: project.lastRun === null ? null : { ...project.lastRun },
    ...(project.keep === false ? { keep: false as const } : {}),
    ...scheduleField(project.schedule ? repairSchedule(project.schedule) : null),
  }
}

// The `schedule` field of a record: none for off.
export function scheduleField(schedule: ProjectSchedule | null): { schedule?: ProjectSchedule } {
  return schedule === null ? {} : { schedule }
}

// ---- App settings --------------------------------------------------------

export function isThemePreference(value: unknown): value is ThemePreference {
  return typeof value === 'string' && (THEMES as readonly string[]).includes(value)
}

export function normalizeThreads(value: unknown): ThreadsSetting {
  if (!isFiniteNumber(value)) return 'auto'
  return Math.min(MAX_CHOSEN_THREADS, Math.max(MIN_CHOSEN_THREADS, Math.round(value)))
}

// A whole number within the limits; anything that is not a number takes
// the default.
export function normalizeLimit(value: unknown, limits: { min: number; max: number; default: number }): number {
  if (!isFiniteNumber(value)) return limits.default
  return Math.min(limits.max, Math.max(limits.min, Math.round(value)))
}

export function normalizeAppSettings(value: unknown): AppSettings {
  if (!isPlainObject(value)) return { ...DEFAULT_APP_SETTINGS }
  return {
    multiThreaded: typeof value.multiThreaded === 'boolean' ? value.multiThreaded : DEFAULT_APP_SETTINGS.multiThreaded,
    threads: normalizeThreads(value.threads),
    theme: isThemePreference(value.theme) ? value.theme : DEFAULT_APP_SETTINGS.theme,
    keepRuns: normalizeLimit(value.keepRuns, KEEP_RUNS_LIMITS),
    keepDays: normalizeLimit(value.keepDays, KEEP_DAYS_LIMITS),
  }
}

export const APP_SETTINGS_FIELDS = ['multiThreaded', 'threads', 'theme', 'keepRuns', 'keepDays'] as const

export function appSettingsEqual(a: AppSettings, b: AppSettings): boolean {
  return APP_SETTINGS_FIELDS.every((field) => a[field] === b[field])
}

// The `keepRuns` and `keepDays` arguments of every run_sync.
export function keepLimitsArgument(settings: AppSettings): { keepRuns: number; keepDays: number } {
  return { keepRuns: settings.keepRuns, keepDays: settings.keepDays }
}

// ---- Threads -------------------------------------------------------------

// The `threads` argument of scan and run_sync: null lets the core decide.
export function threadsArgument(settings: AppSettings): number | null {
  if (!settings.multiThreaded) return 1
  return settings.threads === 'auto' ? null : settings.threads
}

// The number of threads the next scan or sync will really use.
export function effectiveThreadCount(
  argument: number | null,
  info: Pick<ThreadInfo, 'autoThreads'> & { maxThreads?: number },
): number {
  if (argument === null) return info.autoThreads
  const max = info.maxThreads ? info.maxThreads : MAX_CHOSEN_THREADS
  return Math.min(max, Math.max(1, argument))
}
