// Every text of undo and keeping the user sees: the menu item, the
// confirmation, progress, the result, the last-run record, the review's
// note, the editor's switch and the settings' kept runs.
import { countWord, formatDateTime, formatDurationMs, formatSize } from '../lib/format'
import type { LastRunRecord } from '../lib/records'
import type { UndoResult, UndoStep } from '../lib/client/types'

export const UNDO_LAST_SYNC = 'Undo last sync…'
export const UNDO_THIS_SYNC = 'Undo this sync'
export const UNDONE_LABEL = 'Undone'
export const UNDO_CHECKING = 'Looking for a kept run…'
export const NOTHING_TO_UNDO_TIP = 'Nothing to undo: no sync of this project kept what it replaced or deleted.'
export const NO_TARGET_TIP = 'Nothing to undo: this project has no target folder.'
export const unreadableTip = (reason: string) => `Nothing to undo: ${reason}`.trim()
export const UNDO_AVAILABLE_TIP = 'Put the target back as it was before its last sync'

export const UNDO_CONFIRM = 'Undo'
export const UNDO_CANCEL = 'Keep as it is'
export const UNDO_PREPARING_TITLE = 'Undo last sync?'
export const UNDO_PREPARING = 'Reading what the run kept…'
export const UNDO_RUNNING_TITLE = 'Undoing…'
export const UNDO_CANCEL_RUNNING = 'Stop'
export const UNDO_CLOSE = 'Close'
export const UNDO_FAILED_TITLE = "Couldn't undo"
export const MOVED_ASIDE_HEADING = 'Changed since then: moved aside, not lost'
export const DAMAGED_NOTE = (lines: number) =>
  `${countWord(lines, 'line')} of the run's journal could not be read; what they describe is left as it is.`
export const INCOMPLETE_NOTE = 'The run was cut short; undo puts back everything it got to.'

export type RunKind = 'sync' | 'undo' | string

export function undoTitle(kind: RunKind, startedMs: number, locale?: string): string {
  const when = formatDateTime(startedMs, locale)
  return kind === 'undo' ? `Undo the undo of ${when}?` : `Undo the sync of ${when}?`
}

export function undoDescription(kind: RunKind, target: string): string {
  const what = kind === 'undo' ? 'the undo' : 'that sync'
  return `The target ${target} goes back to how it was before ${what}.`
}

export interface UndoCounts {
  restore: number
  remove: number
  movedAside: number
}

// "3 files restored · 2 removed"-style lines of what undo will do.
export function previewLines(counts: UndoCounts): string[] {
  const lines: string[] = []
  if (counts.restore > 0) lines.push(`${countWord(counts.restore, 'item')} restored`)
  if (counts.remove > 0) lines.push(`${countWord(counts.remove, 'item')} the run added removed`)
  if (counts.movedAside > 0) lines.push(`${countWord(counts.movedAside, 'item')} changed since the run moved aside`)
  if (lines.length === 0) lines.push('Nothing to put back: only times and names change.')
  return lines
}

// How the confirmation's list names what happens to each path.
export const STEP_WORD: Record<UndoStep, string> = {
  restore: 'restored',
  restoreFolder: 'restored',
  renameBack: 'renamed back',
  remove: 'removed',
  removeFolder: 'removed',
  setTimes: 'times set',
}
export const CHANGED_PATH = 'changed, moved aside'
export const UNDO_PROGRESS_LABEL = 'Undo progress'
export const UNDO_WORKING = 'Working'

export const MORE_PATHS = (n: number) => `and ${countWord(n, 'more item')}`

export function undoProgressText(done: number, total: number): string {
  return total > 0 ? `${done.toLocaleString('en-US')} of ${countWord(total, 'step')}` : 'Starting…'
}

export interface UndoToast {
  kind: 'success' | 'warning'
  title: string
  description: string
}

export function resultToast(result: UndoResult, counts: UndoCounts): UndoToast {
  const parts = [`Restored ${counts.restore}`, `removed ${counts.remove}`, `moved aside ${result.movedAside.length}`]
  const errors = result.errors.length
  if (errors === 0) return { kind: 'success', title: 'Sync undone', description: parts.join(', ') + '.' }
  const listed = result.errors
    .slice(0, 3)
    .map((error) => `${error.path}: ${error.message}`)
    .join('; ')
  return {
    kind: 'warning',
    title: `Undone with ${countWord(errors, 'error')}`,
    description: `${parts.join(', ')}. ${listed}${errors > 3 ? ' …' : ''}`,
  }
}

// The list's last-sync cell and tooltip for an undo.
export function undoneSummary(record: LastRunRecord): string {
  if (record.errorCount > 0) return `Undone, ${countWord(record.errorCount, 'error')}`
  return 'Undone'
}

export function undoneTooltipLines(record: LastRunRecord): string[] {
  let line = `${countWord(record.filesWritten, 'item')} restored, ${countWord(record.deleted, 'item')} removed`
  if ((record.movedAside ?? 0) > 0) line += `, ${countWord(record.movedAside ?? 0, 'item')} moved aside`
  if (record.durationMs > 0) line += ` in ${formatDurationMs(record.durationMs)}`
  const lines = [line]
  if (record.errorCount > 0) lines.push(countWord(record.errorCount, 'error'))
  return lines
}

// ---- Keeping: editor, review, settings --------------------------------------

export const KEEP_SWITCH_LABEL = 'Keep what a sync replaces or deletes'
export const KEEP_SWITCH_DESCRIPTION =
  'Replaced and deleted files are moved into the target’s .vellamir folder, so “Undo last sync…” can put them back.'

export const KEPT_NOTE = 'Deleted and replaced files are kept in the target and can be restored with “Undo last sync…”.'
export const NOT_KEPT_NOTE = 'Keeping is off for this project: deleted and replaced files are deleted for good.'
export function keepAddsText(files: number, bytes: number): string {
  return `This sync adds ${formatSize(bytes)} of kept data (${countWord(files, 'file')}).`
}

export const KEPT_RUNS_TITLE = 'Kept runs'
export const KEPT_RUNS_TEXT =
  'What syncs replace or delete stays in each target until it is older than these limits. The oldest runs go first, at the start of a sync.'
export const KEEP_RUNS_LABEL = 'Keep the last N runs'
export const KEEP_DAYS_LABEL = 'Keep runs for at most D days'
export const keepRunsDescription = (min: number, max: number) => `Per target, ${min}–${max}.`
export const keepDaysDescription = (min: number, max: number) => `${min}–${max} days.`
export const KEPT_SPACE_LABEL = 'Space used by kept runs'
export const KEPT_SPACE_MEASURING = 'Measuring…'
export const KEPT_SPACE_NONE = 'No project has a target yet.'
export function keptSpaceText(bytes: number, files: number, runs: number): string {
  if (runs === 0) return 'Nothing kept'
  return `${formatSize(bytes)} in ${countWord(files, 'file')}, ${countWord(runs, 'run')}`
}
export const KEPT_SPACE_UNREADABLE = "Couldn't measure"
export const CLEAR_KEPT = 'Clear kept runs…'
export const clearKeptTitle = (name: string) => `Clear the kept runs of “${name}”?`
export const CLEAR_KEPT_DESCRIPTION =
  'Everything its syncs kept is deleted from the target for good. Its syncs can no longer be undone.'
export const CLEAR_KEPT_CONFIRM = 'Clear kept runs'
export const CLEARED = 'Kept runs cleared'
export const CLEAR_FAILED = "Couldn't clear the kept runs"
