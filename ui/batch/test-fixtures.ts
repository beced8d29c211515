// Small records for the batch's tests: plans, payloads and items with only
// the fields a case cares about spelled out.
import type { MassDeletion, MetaCheck, PlanEntry, PlanSummary, SyncProgress, SyncResult } from '../lib/client/types'
import { type BatchItem, type BatchState, idleBatchState, newBatchItem } from './batch-state'

export interface PlanShape {
  planId?: number
  copy?: [number, number] // files, bytes
  update?: [number, number]
  verify?: [number, number]
  delete?: [number, number, number] // files, bytes, dirs
  unchanged?: [number, number]
  entries?: PlanEntry[]
  totalEntries?: number
  entriesTruncated?: boolean
  warnings?: string[]
  scanMs?: number
  scanThreads?: number
  massDeletion?: MassDeletion | null
  metaCheck?: MetaCheck | null
  keepAdds?: { files: number; bytes: number }
  move?: [number, number] // files, bytes; counted in totalEntries
}

let nextPlanId = 1000

export function plan(shape: PlanShape = {}): PlanSummary {
  const [copyFiles, copyBytes] = shape.copy ?? [0, 0]
  const [updateFiles, updateBytes] = shape.update ?? [0, 0]
  const [verifyFiles, verifyBytes] = shape.verify ?? [0, 0]
  const [deleteFiles, deleteBytes, deleteDirs] = shape.delete ?? [0, 0, 0]
  const [unchangedFiles, unchangedBytes] = shape.unchanged ?? [0, 0]
  const [moveFiles, moveBytes] = shape.move ?? [0, 0]
  const entries = shape.entries ?? []
  return {
    planId: shape.planId ?? nextPlanId++,
    source: '/src',
    target: '/dst',
    scope: { includeRootFiles: true, folders: ['Assets'] },
    copy: { files: copyFiles, bytes: copyBytes },
    update: { files: updateFiles, bytes: updateBytes },
    verify: { files: verifyFiles, bytes: verifyBytes },
    delete: { files: deleteFiles, bytes: deleteBytes, dirs: deleteDirs },
    unchanged: { files: unchangedFiles, bytes: unchangedBytes },
    totalBytes: copyBytes + updateBytes + verifyBytes,
    entries,
    entriesTruncated: shape.entriesTruncated ?? false,
    totalEntries: shape.totalEntries ?? copyFiles + updateFiles + verifyFiles + deleteFiles + deleteDirs + moveFiles,
    warnings: shape.warnings ?? [],
    scanMs: shape.scanMs ?? 10,
    scanThreads: shape.scanThreads ?? 4,
    massDeletion: shape.massDeletion ?? null,
    metaCheck: shape.metaCheck ?? null,
    ...(shape.keepAdds ? { keepAdds: shape.keepAdds } : {}),
    ...(shape.move ? { move: { files: moveFiles, bytes: moveBytes } } : {}),
  }
}

export function syncPayload(fields: Partial<SyncProgress> = {}): SyncProgress {
  return {
    opId: 1,
    phase: 'copying',
    doneBytes: 0,
    totalBytes: 0,
    doneFiles: 0,
    totalFiles: 0,
    bytesPerSec: null,
    costPerSec: null,
    etaSecs: null,
    elapsedMs: 0,
    currentFile: null,
    errors: 0,
    deleteDone: 0,
    deleteTotal: 0,
    threads: 4,
    flushing: false,
    ...fields,
  }
}

export function syncResult(fields: Partial<SyncResult> = {}): SyncResult {
  return {
    copied: 0,
    updated: 0,
    verifiedIdentical: 0,
    verifiedChanged: 0,
    deletedFiles: 0,
    deletedDirs: 0,
    bytesWritten: 0,
    durationMs: 0,
    cancelled: false,
    errors: [],
    errorCount: 0,
    threads: 4,
    ...fields,
  }
}

export function item(fields: Partial<BatchItem> = {}): BatchItem {
  const id = fields.projectId ?? 'p'
  const base = newBatchItem({
    projectId: id,
    name: id.toUpperCase(),
    source: `/src/${id}`,
    target: `/dst/${id}`,
    scope: { includeRootFiles: true, folders: ['Assets'] },
  })
  return { ...base, scan: 'scanned', ...fields }
}

export function batch(fields: Partial<BatchState> = {}): BatchState {
  return { ...idleBatchState(), ...fields }
}

export function entry(path: string, action: PlanEntry['action'], fields: Partial<PlanEntry> = {}): PlanEntry {
  const reasons = { copy: 'new', update: 'size', verify: 'mtime', delete: 'extra', move: 'moved' } as const
  return { path, action, reason: reasons[action], size: 1, isDir: false, ...fields }
}

// The verdict on a plan that would delete most of its target.
export function massDeletion(fields: Partial<MassDeletion> = {}): MassDeletion {
  return {
    reason: 'mostFilesDeleted',
    deleteFiles: 80,
    targetFiles: 100,
    sourceFiles: 20,
    missingFolders: [],
    ...fields,
  }
}
