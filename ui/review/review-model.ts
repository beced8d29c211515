// What the review shows, computed from the batch's items: the totals to
// transfer, the headline, the scan timing, the entries list's tabs, filter
// and footers, and the main button's label. No drawing here.
import { type BatchItem, isIncluded, isSyncable, planHasChanges } from '../batch/batch-state'
import type { FileCounter, MassDeletion, PlanEntry, PlanSummary } from '../lib/client/types'
import { countWord, formatDurationMs, formatInteger, formatSize } from '../lib/format'
import { undoTexts } from '../undo'

// ---- Sums over plans ---------------------------------------------------------

// The counts of several plans added field by field; `warnings` counts them.
export type PlanTotals = Pick<
  PlanSummary,
  'copy' | 'update' | 'verify' | 'delete' | 'unchanged' | 'totalBytes' | 'totalEntries'
> & {
  // Files renamed within the target; none when the core does not say.
  move: FileCounter
  warnings: number
}

const emptyCounter = (): FileCounter => ({ files: 0, bytes: 0 })

export function sumPlans(plans: readonly PlanSummary[]): PlanTotals {
  const totals: PlanTotals = {
    copy: emptyCounter(),
    update: emptyCounter(),
    verify: emptyCounter(),
    delete: { files: 0, bytes: 0, dirs: 0 },
    unchanged: emptyCounter(),
    move: emptyCounter(),
    totalBytes: 0,
    totalEntries: 0,
    warnings: 0,
  }
  for (const plan of plans) {
    for (const kind of ['copy', 'update', 'verify', 'delete', 'unchanged'] as const) {
      totals[kind].files += plan[kind].files
      totals[kind].bytes += plan[kind].bytes
    }
    totals.delete.dirs += plan.delete.dirs
    totals.move.files += plan.move?.files ?? 0
    totals.move.bytes += plan.move?.bytes ?? 0
    totals.totalBytes += plan.totalBytes
    totals.totalEntries += plan.totalEntries
    totals.warnings += plan.warnings.length
  }
  return totals
}

const plansOf = (items: readonly BatchItem[]) => items.flatMap((item) => (item.plan ? [item.plan] : []))

export function deletionCount(plan: Pick<PlanTotals, 'delete'>): number {
  return plan.delete.files + plan.delete.dirs
}

// What a deletion count counts, for a label: "3 files", "2 folders", or
// "25 items" when it adds files and folders; `detail` then says how many of each.
export function deletionWords(plan: Pick<PlanTotals, 'delete'>): { words: string; detail: string | null } {
  const { files, dirs } = plan.delete
  if (dirs === 0) return { words: countWord(files, 'file'), detail: null }
  if (files === 0) return { words: countWord(dirs, 'folder'), detail: null }
  return {
    words: countWord(files + dirs, 'item'),
    detail: `${countWord(files, 'file')} and ${countWord(dirs, 'folder')}`,
  }
}

export function fileCount(plan: Pick<PlanTotals, 'copy' | 'update' | 'verify'>): number {
  return plan.copy.files + plan.update.files + plan.verify.files
}

export interface ReviewCounts {
  included: number
  // The included plans, summed; "unchanged" is replaced by `unchanged`.
  totals: PlanTotals
  // Files left alone: of every scanned plan that is included or has nothing to change.
  unchanged: FileCounter
  deletions: number
  files: number
}

export function reviewCounts(items: readonly BatchItem[]): ReviewCounts {
  const included = items.filter(isIncluded)
  const totals = sumPlans(plansOf(included))
  const unchangedPlans = plansOf(
    items.filter((item) => item.scan === 'scanned' && (isIncluded(item) || !planHasChanges(item.plan))),
  )
  return {
    included: included.length,
    totals,
    unchanged: sumPlans(unchangedPlans).unchanged,
    deletions: deletionCount(totals),
    files: fileCount(totals),
  }
}

// ---- Moves ---------------------------------------------------------------------

// The tile of the files renamed within the targets instead of copied again:
// "Moved 1,204 files · 4.1 GB not copied again". None without moves, so
// the row of tiles every other plan shows stays as it is.
export interface MovedTile {
  count: string // "1,204 files"
  saved: string // "4.1 GB not copied again"
  text: string
}

export function movedTile(move: FileCounter): MovedTile | null {
  if (move.files === 0) return null
  const count = countWord(move.files, 'file')
  const saved = `${formatSize(move.bytes)} not copied again`
  return { count, saved, text: `Moved ${count} · ${saved}` }
}

// ---- Headline and the lines under it ---------------------------------------

export function reviewHeadline(items: readonly BatchItem[]): string {
  const scanned = items.filter((item) => item.scan === 'scanned')
  if (!scanned.some((item) => planHasChanges(item.plan))) {
    if (scanned.length === 1) return 'Already in sync'
    if (scanned.length > 1) return 'All scanned projects are already in sync'
    return 'Nothing could be scanned'
  }
  const included = items.filter(isIncluded).length
  if (included === 0) return 'No project selected for syncing'
  if (items.length === 1) return 'Ready to sync'
  if (included === items.length)
    return items.length === 2 ? 'Ready to sync both projects' : `Ready to sync all ${items.length} projects`
  return `Ready to sync ${included} of ${items.length} projects`
}

// The line under the headline when something is included: "Up to " (when
// files are to be verified), the size (set in a stronger weight), and the rest.
export interface TransferLine {
  upTo: boolean
  bytes: number
  rest: string
}

export function transferLine(counts: ReviewCounts): TransferLine | null {
  if (counts.included === 0) return null
  let rest = ' to transfer'
  if (counts.files > 0) rest += ` in ${countWord(counts.files, 'file')}`
  if (counts.deletions > 0) rest += `, ${countWord(counts.deletions, 'item')} to delete`
  return { upTo: counts.totals.verify.files > 0, bytes: counts.totals.totalBytes, rest: `${rest}.` }
}

// Shown instead of the transfer line when nothing is included.
export function nothingIncludedLine(items: readonly BatchItem[]): string {
  return items.some(isSyncable) ? 'Tick the projects you want to sync.' : 'There is nothing to copy or delete.'
}

// "Scanned in 1.5s with 8 threads", or null when nothing tells.
export function scanTimingLine(items: readonly BatchItem[]): string | null {
  const plans = plansOf(items.filter((item) => item.scan === 'scanned'))
  const threads = [...new Set(plans.map((plan) => plan.scanThreads).filter((n) => n > 0))]
  if (plans.length === 0 || threads.length === 0) return null
  const totalMs = plans.reduce((sum, plan) => sum + plan.scanMs, 0)
  const min = Math.min(...threads)
  const max = Math.max(...threads)
  const threadText = threads.length === 1 ? countWord(min, 'thread') : `${min}–${max} threads`
  return `Scanned in ${formatDurationMs(totalMs)} with ${threadText}`
}

// ---- The main button -----------------------------------------------------------

export interface StartSyncButton {
  label: string // "Start sync" or "Start sync (k)"
  included: number
  deletions: number // the red pill's count, 0 for none
  accessibleName: string
  disabled: boolean
  confirmDeletions: boolean
}

export function startSyncButton(counts: ReviewCounts): StartSyncButton {
  return {
    label: counts.included > 1 ? `Start sync (${counts.included})` : 'Start sync',
    included: counts.included,
    deletions: counts.deletions,
    accessibleName:
      counts.deletions > 0 ? `Start sync, including ${countWord(counts.deletions, 'deletion')}` : 'Start sync',
    disabled: counts.included === 0,
    confirmDeletions: counts.deletions > 0,
  }
}

// A copy of `set` with `key` in it or not.
export function withMember<T>(set: ReadonlySet<T>, key: T, member: boolean): ReadonlySet<T> {
  const next = new Set(set)
  if (member) next.add(key)
  else next.delete(key)
  return next
}

// ---- The deletion confirmation -------------------------------------------------

export interface DeletionNotice {
  projectId: string
  text: string // "{name}: {n file} and {n folder} will be deleted from"
  target: string
  // The core's verdict that this would empty a good target: the user ticks
  // that they understand before the sync may start.
  massDeletion: MassDeletion | null
}

export function deletionNotices(items: readonly BatchItem[]): DeletionNotice[] {
  return items
    .filter((item) => isIncluded(item) && deletionCount(item.plan!) > 0)
    .map((item) => ({
      projectId: item.projectId,
      text: `${item.name}: ${countWord(item.plan!.delete.files, 'file')} and ${countWord(item.plan!.delete.dirs, 'folder')} will be deleted from`,
      target: item.target,
      massDeletion: item.plan!.massDeletion ?? null,
    }))
}

// ---- Keeping ---------------------------------------------------------------

export interface KeepNote {
  kept: boolean
  text: string
  // How much kept data the run adds, when keeping is on and the core says.
  adds: string | null
}

// For a plan that replaces or deletes anything: whether those files are
// kept for undo (the project's setting) or go for good.
export function keepNote(plan: PlanSummary | null, keeps: boolean): KeepNote | null {
  if (plan === null) return null
  const touches = plan.update.files + plan.verify.files + plan.delete.files + plan.delete.dirs > 0
  if (!touches) return null
  if (!keeps) return { kept: false, text: undoTexts.NOT_KEPT_NOTE, adds: null }
  // A folder left empty by moves keeps no file: nothing to add up.
  const adds =
    plan.keepAdds && plan.keepAdds.files > 0 ? undoTexts.keepAddsText(plan.keepAdds.files, plan.keepAdds.bytes) : null
  return { kept: true, text: undoTexts.KEPT_NOTE, adds }
}

export function deletionTitle(notices: readonly DeletionNotice[]): string {
  return notices.length > 1 ? 'Delete files from targets?' : 'Delete files from the target?'
}

// ---- The entries list ------------------------------------------------------------

export type EntryKind = 'all' | 'copy' | 'update' | 'verify' | 'delete' | 'move'

export const ENTRY_TABS: ReadonlyArray<{ kind: EntryKind; label: string }> = [
  { kind: 'all', label: 'All' },
  { kind: 'copy', label: 'New' },
  { kind: 'update', label: 'Changed' },
  { kind: 'verify', label: 'To verify' },
  { kind: 'delete', label: 'Delete' },
  { kind: 'move', label: 'Moved' },
]

// At most this many matching rows are shown.
export const ROW_CAP = 500

// What a plan's entry list holds, worked out once per plan: the lower-cased
// paths for the filter (a move's old place too) and the loaded entries of
// each kind, in plan order.
interface PlanIndex {
  lowerPaths: string[]
  byKind: Record<EntryKind, number[]>
}

const indexes = new WeakMap<PlanSummary, PlanIndex>()

function planIndex(plan: PlanSummary): PlanIndex {
  let index = indexes.get(plan)
  if (!index) {
    const byKind: Record<EntryKind, number[]> = { all: [], copy: [], update: [], verify: [], delete: [], move: [] }
    const lowerPaths = plan.entries.map((entry, i) => {
      byKind.all.push(i)
      // An action a newer core adds shows under all only.
      byKind[entry.action as EntryKind]?.push(i)
      // The NUL keeps a filter from matching across the two paths.
      const text = entry.from === undefined ? entry.path : `${entry.from}\u0000${entry.path}`
      return text.toLowerCase()
    })
    index = { lowerPaths, byKind }
    indexes.set(plan, index)
  }
  return index
}

export function loadedCount(plan: PlanSummary, kind: EntryKind): number {
  return planIndex(plan).byKind[kind].length
}

function planCount(plan: PlanSummary, kind: EntryKind): number {
  switch (kind) {
    case 'all':
      return plan.totalEntries
    case 'delete':
      return deletionCount(plan)
    case 'move':
      return plan.move?.files ?? 0
    default:
      return plan[kind].files
  }
}

// The tab's count: the plan's own, or more when more entries are loaded.
export function kindCount(plan: PlanSummary, kind: EntryKind): number {
  return Math.max(planCount(plan, kind), loadedCount(plan, kind))
}

// A kind is capped when the core cut the list and fewer of its entries are
// loaded than it counts. Deleted folders stand for their contents, so the
// "Delete" tab is never capped. A folder moved whole stands for its files
// too: once one is loaded, the moved bytes tell whether any move is missing.
export function isCapped(plan: PlanSummary, kind: EntryKind): boolean {
  if (!plan.entriesTruncated || kind === 'delete' || loadedCount(plan, kind) >= kindCount(plan, kind)) return false
  if (kind !== 'move') return true
  const moves = planIndex(plan).byKind.move.map((i) => plan.entries[i])
  if (!moves.some((entry) => entry.isDir)) return true
  return moves.reduce((sum, entry) => sum + entry.size, 0) < (plan.move?.bytes ?? 0)
}

export interface FilteredEntries {
  rows: PlanEntry[] // at most ROW_CAP
  matches: number
}

export function filterEntries(plan: PlanSummary, kind: EntryKind, filter: string): FilteredEntries {
  const needle = filter.trim().toLowerCase()
  const { lowerPaths, byKind } = planIndex(plan)
  const rows: PlanEntry[] = []
  let matches = 0
  for (const i of byKind[kind]) {
    if (needle !== '' && !lowerPaths[i].includes(needle)) continue
    matches += 1
    if (rows.length < ROW_CAP) rows.push(plan.entries[i])
  }
  return { rows, matches }
}

export function noMatchText(plan: PlanSummary, kind: EntryKind, filter: string): string {
  if (isCapped(plan, kind) && filter.trim() === '') {
    return `${formatInteger(kindCount(plan, kind))} entries of this kind are not loaded (the list is capped).`
  }
  return 'No entries match this filter.'
}

export interface EntriesFooter {
  showing: string
  deletedFolders: string | null
  capped: string | null // shown in amber
}

export function entriesFooter(plan: PlanSummary, kind: EntryKind, filtered: FilteredEntries): EntriesFooter {
  let showing = `Showing ${formatInteger(filtered.rows.length)} of ${formatInteger(filtered.matches)} ${filtered.matches === 1 ? 'row' : 'rows'}`
  if (filtered.matches > ROW_CAP) showing += ' — refine the filter to see more'
  // The tab counts what the rows delete, a folder's contents included.
  const { words, detail } = deletionWords(plan)
  const deletedFolders =
    kind === 'delete' && plan.delete.dirs > 0
      ? `Deleted folders are listed once; the ${words} to delete${detail ? ` (${detail})` : ''} include their contents.`
      : null
  let capped: string | null = null
  if (isCapped(plan, kind)) {
    capped = `${formatInteger(loadedCount(plan, kind))} of ${formatInteger(kindCount(plan, kind))} loaded (list capped)`
  } else if (plan.entriesTruncated) {
    capped = `List capped: ${formatInteger(plan.entries.length)} of ${formatInteger(plan.totalEntries)} entries loaded`
  }
  return { showing, deletedFolders, capped }
}
