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

export type PlanAction = 'copy' | 'update' | 'verify' | 'delete'
export type PlanReason = 'new' | 'size' | 'mtime' | 'type' | 'extra' | 'case'

export interface PlanEntry {
  path: string
  action: PlanAction
  reason: PlanReason
  size: number
  isDir: boolean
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
}

export interface ThreadInfo {
  logicalCpus: number
  autoThreads: number
  maxThreads: number
}
