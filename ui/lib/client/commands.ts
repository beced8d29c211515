// The client operations: each sends its command with named arguments
// and resolves with the command's result or rejects with its error.
import { invoke } from '../bridge'
import type {
  KeptRunList,
  KeptSpace,
  OutsideRunEntry,
  PlanSummary,
  ProjectInfo,
  ScheduleAnswer,
  SyncResult,
  SyncScope,
  ThreadInfo,
  UndoPreview,
  UndoResult,
} from './types'

// null asks the core for its automatic thread count.
export type ThreadsArgument = number | null

export function inspectProject(path: string): Promise<ProjectInfo> {
  return invoke<ProjectInfo>('inspect_project', { path })
}

export function defaultScope(): Promise<SyncScope> {
  return invoke<SyncScope>('default_scope')
}

export interface ScanRequest {
  source: string
  target: string
  scope: SyncScope
  opId: number
  threads: ThreadsArgument
}

export function scan(request: ScanRequest): Promise<PlanSummary> {
  const { source, target, scope, opId, threads } = request
  return invoke<PlanSummary>('scan', { source, target, scope, opId, threads })
}

export interface SyncRequest {
  planId: number
  opId: number
  threads: ThreadsArgument
  // The project's keep setting; the core keeps unless told false.
  keep?: boolean
  // How many kept runs the target holds, and for how many days.
  keepRuns?: number
  keepDays?: number
}

export function runSync(request: SyncRequest): Promise<SyncResult> {
  const { planId, opId, threads, keep, keepRuns, keepDays } = request
  return invoke<SyncResult>('run_sync', {
    planId,
    opId,
    threads,
    ...(keep === false ? { keep } : {}),
    ...(keepRuns === undefined ? {} : { keepRuns }),
    ...(keepDays === undefined ? {} : { keepDays }),
  })
}

// ---- Kept runs and undo ----------------------------------------------------

export function listRuns(target: string): Promise<KeptRunList> {
  return invoke<KeptRunList>('list_runs', { target })
}

// Without a run id: the newest run not undone. Rejects with the kind
// `nothingToUndo` when there is none.
export function previewUndo(target: string, runId?: string): Promise<UndoPreview> {
  return invoke<UndoPreview>('preview_undo', runId === undefined ? { target } : { target, runId })
}

export interface UndoRequest {
  target: string
  runId?: string
  opId: number
}

export function undoRun(request: UndoRequest): Promise<UndoResult> {
  const { target, runId, opId } = request
  return invoke<UndoResult>('undo_run', runId === undefined ? { target, opId } : { target, runId, opId })
}

export function keptSpace(target: string): Promise<KeptSpace> {
  return invoke<KeptSpace>('kept_space', { target })
}

export async function clearKeptRuns(target: string, opId: number): Promise<void> {
  await invoke('clear_kept_runs', { target, opId })
}

export function threadInfo(): Promise<ThreadInfo> {
  return invoke<ThreadInfo>('thread_info')
}

export async function discardPlans(planIds: number[]): Promise<void> {
  await invoke('discard_plans', { planIds })
}

export async function cancelOperation(opId: number): Promise<void> {
  await invoke('cancel_operation', { opId })
}

export async function shutdownSystem(): Promise<void> {
  await invoke('shutdown_system')
}

// The path a damaged settings file was moved to, or null when nothing moved.
export async function prepareSettings(): Promise<string | null> {
  const moved = await invoke<string | null>('prepare_settings')
  return typeof moved === 'string' ? moved : null
}

// The path of the backup copy.
export function backupSettings(): Promise<string> {
  return invoke<string>('backup_settings')
}

// ---- Runs outside the window and schedules -----------------------------------

export function outsideRuns(projectIds: string[]): Promise<OutsideRunEntry[]> {
  return invoke<OutsideRunEntry[]>('outside_runs', { projectIds })
}

// The schedule is the stored field, or { kind: 'off' }.
export function setSchedule(projectId: string, projectName: string, schedule: object): Promise<ScheduleAnswer> {
  return invoke<ScheduleAnswer>('set_schedule', { projectId, projectName, schedule })
}

// The project is gone: its units and its outside-run record go with it.
export async function removeSchedule(projectId: string): Promise<void> {
  await invoke('remove_schedule', { projectId })
}
