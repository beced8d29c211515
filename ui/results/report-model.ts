// The texts of the report's rows and details, from one batch item.
import { type BatchItem, itemOutcome, resultErrorCount } from '../batch/batch-state'
import type { SyncError, SyncResult } from '../lib/client/types'
import { countWord, formatDurationMs, formatInteger, formatSize } from '../lib/format'
import { type BatchSummary, deletions, filesWritten } from './batch-summary'
import type { FigureEntry } from './figure-grid'

export const MAX_LISTED_ERRORS = 200

// The result an item's row can expand to, when it ran.
export function itemResult(item: BatchItem): SyncResult | null {
  return item.run === 'done' ? item.report : null
}

// The line under a row's name.
export function rowLine(item: BatchItem): string | null {
  const result = itemResult(item)
  if (result) {
    const errors = resultErrorCount(result)
    const moved = result.moved ?? 0
    return [
      `${formatInteger(filesWritten(result))} written`,
      `${formatInteger(deletions(result))} deleted`,
      ...(moved > 0 ? [`${formatInteger(moved)} moved`] : []),
      ...(errors > 0 ? [countWord(errors, 'error')] : []),
      formatDurationMs(result.durationMs),
    ].join(' · ')
  }
  switch (itemOutcome(item)) {
    case 'skipped':
      return item.skipReason
    case 'failed':
      return item.runError ?? item.scanError
    case 'notRun':
      return 'Not run because the sync was cancelled.'
    case 'excluded':
      return 'Not included in this sync.'
    default:
      return null
  }
}

export function listedErrors(result: SyncResult): SyncError[] {
  return result.errors.slice(0, MAX_LISTED_ERRORS)
}

// "…and {k} more errors" when more errors happened than are listed.
export function moreErrorsLine(result: SyncResult): string | null {
  const more = resultErrorCount(result) - listedErrors(result).length
  return more > 0 ? `\u2026and ${formatInteger(more)} more ${more === 1 ? 'error' : 'errors'}` : null
}

// The moves the target refused (another file system, a link in the way):
// those files were copied and their old places deleted instead. Not errors:
// the target still ends up right.
export interface MoveFallbacks {
  title: string // "2 moves copied instead"
  listed: SyncError[]
  more: string | null
}

export function moveFallbacks(result: SyncResult): MoveFallbacks | null {
  const all = result.moveFallbacks ?? []
  if (all.length === 0) return null
  const listed = all.slice(0, MAX_LISTED_ERRORS)
  const more = all.length - listed.length
  return {
    title: `${countWord(all.length, 'move')} copied instead`,
    listed,
    more: more > 0 ? `\u2026and ${formatInteger(more)} more` : null,
  }
}

export function detailFigures(result: SyncResult): FigureEntry[] {
  const moved = result.moved ?? 0
  return [
    { label: 'Copied', value: formatInteger(result.copied) },
    { label: 'Updated', value: formatInteger(result.updated) },
    { label: 'Verified identical', value: formatInteger(result.verifiedIdentical) },
    { label: 'Verified changed', value: formatInteger(result.verifiedChanged) },
    { label: 'Deleted files', value: formatInteger(result.deletedFiles) },
    { label: 'Deleted folders', value: formatInteger(result.deletedDirs) },
    ...(moved > 0 ? [{ label: 'Moved', value: formatInteger(moved) }] : []),
    { label: 'Bytes written', value: formatSize(result.bytesWritten) },
    { label: 'Duration', value: formatDurationMs(result.durationMs) },
  ]
}

export function batchFigures(summary: BatchSummary): FigureEntry[] {
  return [
    { label: 'Files written', value: formatInteger(summary.filesWritten) },
    { label: 'Items deleted', value: formatInteger(summary.deleted) },
    ...(summary.moved > 0 ? [{ label: 'Files moved', value: formatInteger(summary.moved) }] : []),
    { label: 'Bytes written', value: formatSize(summary.bytesWritten) },
    { label: 'Duration', value: formatDurationMs(summary.durationMs) },
  ]
}
