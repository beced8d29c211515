// Records that cross between core and interface, as the core writes them.

export interface SyncScope {
  includeRootFiles: boolean
  folders: string[]
}

export interface ProjectInfo {
  path: string
  exists: boolean
  isEmpty: boolean
  isUnityProject: boolean
  unityVersion: string | null
  rootDirs: string[]
  comparePath: string
}

export type PlanAction = 'copy' | 'update' | 'verify' | 'delete' | 'move'
export type PlanReason = 'new' | 'size' | 'mtime' | 'type' | 'extra' | 'case' | 'moved'

export interface PlanEntry {
  path: string
  action: PlanAction
  reason: PlanReason
  size: number
  isDir: boolean
  // A move (action 'move', reason 'moved'): where the target has the file
  // now; `path` is where it goes.
  from?: string
}

export interface FileCounter {
  files: number
  bytes: number
}

export interface PlanSummary {
  planId: number
  source: string
  target: string
  scope: SyncScope
  copy: FileCounter
  update: FileCounter
  verify: FileCounter
  delete: FileCounter & { dirs: number }
  unchanged: FileCounter
  totalBytes: number
  entries: PlanEntry[]
  entriesTruncated: boolean
  totalEntries: number
  warnings: string[]
  scanMs: number
  scanThreads: number
  // Checks beyond the plan (they never change it); optional so that
  // summaries stored or faked without them still read.
  massDeletion?: MassDeletion | null
  metaCheck?: MetaCheck | null
  // The target files a sync of this plan keeps for undo when keeping is
  // on (those it replaces or deletes, files in deleted folders included),
  // at their sizes in the target.
  keepAdds?: FileCounter
  // Target files renamed to where the source has them instead of copied
  // again and deleted; the counters above do not count them.
  move?: FileCounter
}

// The plan would delete most of a good target: the source is empty, not
// mounted or the wrong folder. `reason` is the first that holds:
// 'emptySource' (no file in the source's scope while the target has some),
// 'missingScopeFolder' (a scope folder holds no file in the source, absent
// or emptied, and the plan deletes its files from the target),
// 'mostFilesDeleted' (more than half of the target's files, and at least
// 10). The counts are always filled in.
export interface MassDeletion {
  reason: 'emptySource' | 'missingScopeFolder' | 'mostFilesDeleted'
  deleteFiles: number
  targetFiles: number
  sourceFiles: number
  missingFolders: string[]
}

// Below the source's Assets folder: assets (files and folders) without
// their ".meta" file, and ".meta" files without their asset; each list
// holds the first 100 paths in key order.
export interface MetaCheck {
  assetsWithoutMeta: number
  metaWithoutAsset: number
  assetsWithoutMetaPaths: string[]
  metaWithoutAssetPaths: string[]
}

export interface ScanProgress {
  opId: number
  phase: 'source' | 'target' | 'compare'
  entries: number
}

export interface SyncError {
  path: string
  message: string
}

export interface SyncResult {
  copied: number
  updated: number
  verifiedIdentical: number
  verifiedChanged: number
  deletedFiles: number
  deletedDirs: number
  bytesWritten: number
  durationMs: number
  cancelled: boolean
  errors: SyncError[]
  errorCount: number
  threads: number
  // The run the sync kept for undo; null when it kept nothing (keeping off,
  // nothing replaced or deleted). Absent from cores that do not keep.
  keptRun?: string | null
  // Files renamed within the target, and the moves that were copied and
  // deleted instead (the destination and why).
  moved?: number
  moveFallbacks?: SyncError[]
}

export interface SyncProgress {
  opId: number
  phase: 'deleting' | 'copying' | 'finalizing'
  doneBytes: number
  totalBytes: number
  doneFiles: number
  totalFiles: number
  bytesPerSec: number | null
  costPerSec: number | null
  etaSecs: number | null
  elapsedMs: number
  currentFile: string | null
  errors: number
  deleteDone: number
  deleteTotal: number
  threads: number
  // The target's file system is being flushed (phase "finalizing"): the
  // sync is done only once this ends.
  flushing: boolean
}

// One sample of a running undo: a step is one change of the run being
// undone. One event at the start, at most one every 100 ms, and a last one
// at the end (stepsDone equals stepsTotal unless the undo was cancelled);
// `path` is the step being taken, '' in the first and last events.
export interface UndoProgress {
  opId: number
  stepsDone: number
  stepsTotal: number
  path: string
}

export interface ThreadInfo {
  logicalCpus: number
  autoThreads: number
  maxThreads: number
}

// ---- Kept runs and undo ----------------------------------------------------

export interface DamagedLine {
  line: number
  reason: string
}

// One run kept in a target: a sync, or an undo (which can be undone too).
export interface KeptRun {
  id: string
  kind: string
  undoes: string | null
  startedMs: number
  complete: boolean
  undone: boolean
  filesCreated: number
  filesReplaced: number
  filesDeleted: number
  foldersCreated: number
  foldersDeleted: number
  caseRenamed: number
  timesSet: number
  keptBytes: number
  keptFiles: number
  damagedLines: DamagedLine[]
  unknownKinds: string[]
  problem: string | null
}

export interface KeptRunList {
  // Oldest first.
  runs: KeptRun[]
  // The run an undo without a run id takes, or null when nothing can be undone.
  undoable: string | null
}

export type UndoStep = 'remove' | 'restore' | 'restoreFolder' | 'removeFolder' | 'renameBack' | 'setTimes'

export interface UndoEntry {
  step: UndoStep
  path: string
  // What is there now is not what the run left: it is moved aside, not lost.
  changedAfterRun: boolean
}

export interface UndoPreview {
  runId: string
  startedMs: number
  complete: boolean
  entries: UndoEntry[]
  damagedLines: DamagedLine[]
}

export interface UndoResult {
  runId: string
  undoRunId: string
  done: UndoEntry[]
  movedAside: string[]
  damagedLines: DamagedLine[]
  errors: SyncError[]
  durationMs: number
}

export interface KeptSpace {
  bytes: number
  files: number
  runs: number
}

// ---- Runs outside the window ---------------------------------------------------

// One line of a project's outside-run record: a run by its schedule or by
// `vellamir-cli sync --project`. `reason` is a code (a project check's, or
// one of the outside-run reasons), `message` the sentence for the user.
export interface OutsideRun {
  finishedAt: number
  startedAt: number
  trigger: 'scheduled' | 'manual'
  outcome: 'synced' | 'held' | 'failed' | 'skipped' | 'cancelled'
  reason: string | null
  message: string | null
  filesWritten: number
  bytesWritten: number
  deleted: number
  errorCount: number
  durationMs: number
}

export interface OutsideRunEntry {
  projectId: string
  run: OutsideRun | null
}

// What `set_schedule` did: the units it wrote, and whether a user systemd
// instance took them; when none answers, `message` says so and `command` is
// the line that enables them.
export interface ScheduleAnswer {
  service: string
  timer: string | null
  unitsFolder: string
  systemd: boolean
  message: string | null
  command: string
}
