// What the project list shows, computed from the records, the inspection
// cache and the selection: each row's issues, badges, texts and description,
// and the footer's counts, labels and tooltips. No drawing here.
import { countWord, formatDateTime, formatDurationMs, formatRelativeTime, formatSize } from '../lib/format'
import { type LastRunRecord, type ProjectRecord, displayName } from '../lib/records'
import { OUTCOMES, type Outcome } from '../lib/vocabulary'
import { undoTexts } from '../undo'
import { type FolderStatus, folderStatus } from '../lib/project/folder-status'
import type { InspectionMap } from '../lib/project/inspection-cache'
import { type ProjectIssue, projectIssues, sharedTargets } from '../lib/project/project-checks'
import {
  type LastSync,
  type OutsideRun,
  type OutsideRunMap,
  lastSync,
  outsideRunNeedsAttention,
} from '../lib/project/outside-runs'

export interface ProjectRowModel {
  project: ProjectRecord
  name: string
  issues: ProjectIssue[]
  sharedTarget: string | null
  source: FolderStatus
  target: FolderStatus
  // The newest of the project's own last run and its runs outside the window.
  lastSync: LastSync | null
  // A scheduled run held or failed: what the user should know. The row
  // needs attention, but the window may still sync it (that is the mend).
  runAttention: string | null
  description: string
}

// ---- Last sync ---------------------------------------------------------------

export function lastSyncSummary(lastRun: LastRunRecord | null): string {
  if (lastRun === null) return 'Never synced'
  switch (lastRun.outcome) {
    case 'failed':
      return 'The scan or sync failed'
    case 'partial':
      return countWord(lastRun.errorCount, 'error')
    case 'cancelled':
      return 'Cancelled'
    case 'undone':
      return undoTexts.undoneSummary(lastRun)
    default:
      if (lastRun.filesWritten > 0) return `${countWord(lastRun.filesWritten, 'file')} written`
      if (lastRun.deleted > 0) return `${countWord(lastRun.deleted, 'item')} deleted`
      return 'No changes'
  }
}

type WrittenCounts = Pick<LastRunRecord, 'filesWritten' | 'bytesWritten' | 'deleted' | 'durationMs'>

function writtenLine(run: WrittenCounts): string {
  const written = `${countWord(run.filesWritten, 'file')} written (${formatSize(run.bytesWritten)}), ${countWord(run.deleted, 'item')} deleted`
  return run.durationMs > 0 ? `${written} in ${formatDurationMs(run.durationMs)}` : written
}

// One line each: the outcome, when, what was written, the errors.
export function lastSyncTooltip(lastRun: LastRunRecord, locale?: string): string[] {
  const lines = [OUTCOMES[lastRun.outcome].label, formatDateTime(lastRun.finishedAt, locale)]
  if (lastRun.outcome === 'failed') return lines
  if (lastRun.outcome === 'undone') return [...lines, ...undoTexts.undoneTooltipLines(lastRun)]
  lines.push(writtenLine(lastRun))
  if (lastRun.errorCount > 0) lines.push(countWord(lastRun.errorCount, 'error'))
  return lines
}

// ---- Runs outside the window ----------------------------------------------------

const OUTSIDE_RUN_LABELS: Record<OutsideRun['trigger'], Record<OutsideRun['outcome'], string>> = {
  scheduled: {
    synced: 'Synced by schedule',
    held: 'Scheduled sync held',
    failed: 'Scheduled sync failed',
    skipped: 'Scheduled sync skipped',
    cancelled: 'Scheduled sync cancelled',
  },
  manual: {
    synced: 'Synced from the command line',
    held: 'Command-line sync held',
    failed: 'Command-line sync failed',
    skipped: 'Command-line sync skipped',
    cancelled: 'Command-line sync cancelled',
  },
}

export function outsideRunLabel(run: OutsideRun): string {
  return OUTSIDE_RUN_LABELS[run.trigger][run.outcome]
}

// The icon the cell shows beside its words.
export const OUTSIDE_RUN_ICON: Record<OutsideRun['outcome'], Outcome> = {
  synced: 'success',
  held: 'skipped',
  failed: 'failed',
  skipped: 'notRun',
  cancelled: 'cancelled',
}

// The sentence held or failed runs carry, else the label alone.
export function runAttentionText(run: OutsideRun): string {
  return run.message === null ? outsideRunLabel(run) : `${outsideRunLabel(run)}: ${run.message}`
}

// One line each: what happened and when, what it wrote, why it stopped.
export function outsideRunTooltip(run: OutsideRun, now: number, locale?: string): string[] {
  const lines = [
    `${outsideRunLabel(run)} ${formatRelativeTime(run.finishedAt, now)}`,
    formatDateTime(run.finishedAt, locale),
  ]
  if (run.outcome === 'synced' || run.filesWritten > 0 || run.deleted > 0) {
    lines.push(writtenLine(run))
  }
  if (run.message !== null) lines.push(run.message)
  return lines
}

// The cell's second line.
export function outsideRunSummary(run: OutsideRun): string {
  return outsideRunLabel(run)
}

function lastSyncSentence(sync: LastSync | null, now: number): string {
  if (sync === null) return 'Never synced.'
  if (sync.by === 'outside')
    return `Last sync: ${outsideRunLabel(sync.run)} ${formatRelativeTime(sync.run.finishedAt, now)}.`
  return `Last sync: ${OUTCOMES[sync.run.outcome].label}, ${formatRelativeTime(sync.run.finishedAt, now)}.`
}

// ---- Rows --------------------------------------------------------------------

const SYNC_TIP = 'Scan this project and preview the changes'
// Issues the user may mend outside the application, in the folders themselves.
const ON_DISK: ReadonlySet<ProjectIssue['code']> = new Set(['sourceMissing', 'sourceNotUnity'])

// The Sync button's tooltip, one line each: what it does, or, while it is
// unavailable, what is wrong and how to check again once mended.
export function syncTip(issues: readonly ProjectIssue[]): string[] {
  if (issues.length === 0) return [SYNC_TIP]
  const lines = issues.map((issue) => issue.message)
  if (issues.some((issue) => ON_DISK.has(issue.code))) lines.push('Fixed it on disk? Refresh (F5) checks again.')
  return lines
}

function rowDescription(
  project: ProjectRecord,
  source: FolderStatus,
  target: FolderStatus,
  issues: ProjectIssue[],
  sharedTarget: string | null,
  sync: LastSync | null,
  runAttention: string | null,
  now: number,
): string {
  const sentences = [
    `${project.source ?? 'No source'} to ${project.target ?? 'No target'}.`,
    `Source: ${source.label}.`,
    `Target: ${target.label}.`,
    lastSyncSentence(sync, now),
  ]
  const attention = [...issues.map((issue) => issue.message), ...(runAttention === null ? [] : [runAttention])]
  // A record's sentence brings its own full stop.
  if (attention.length > 0) sentences.push(`Needs attention: ${attention.join('; ').replace(/\.$/, '')}.`)
  if (sharedTarget !== null) sentences.push(`${sharedTarget}.`)
  return sentences.join(' ')
}

export function projectRows(
  projects: readonly ProjectRecord[],
  entries: InspectionMap,
  now: number,
  outside: OutsideRunMap = new Map(),
): ProjectRowModel[] {
  const infoOf = (path: string | null) => (path === null ? null : (entries.get(path)?.info ?? null))
  const shared = sharedTargets([...projects], (path) => infoOf(path)?.comparePath || undefined)
  return projects.map((project) => {
    const issues = projectIssues(project, infoOf(project.source), infoOf(project.target))
    const sharedTarget = shared.get(project.id) ?? null
    const source = folderStatus(
      'source',
      project.source,
      project.source === null ? undefined : entries.get(project.source),
    )
    const target = folderStatus(
      'target',
      project.target,
      project.target === null ? undefined : entries.get(project.target),
      {
        unconfirmed: issues.some((issue) => issue.code === 'targetNeedsAck'),
      },
    )
    const sync = lastSync(project, outside.get(project.id))
    const runAttention =
      sync?.by === 'outside' && outsideRunNeedsAttention(sync.run) ? runAttentionText(sync.run) : null
    return {
      project,
      name: displayName(project),
      issues,
      sharedTarget,
      source,
      target,
      lastSync: sync,
      runAttention,
      description: rowDescription(project, source, target, issues, sharedTarget, sync, runAttention, now),
    }
  })
}

// ---- Selection and footer ----------------------------------------------------

export interface Selection {
  // The ticked projects still in the list, or all when none is ticked; in list order.
  chosenIds: string[]
  ticked: number
  total: number
  ready: number
  attention: number
}

export function selectionCounts(rows: readonly ProjectRowModel[], ticked: ReadonlySet<string>): Selection {
  const tickedRows = rows.filter((row) => ticked.has(row.project.id))
  const chosen = tickedRows.length > 0 ? tickedRows : rows
  const ready = chosen.filter((row) => row.issues.length === 0).length
  return {
    chosenIds: chosen.map((row) => row.project.id),
    ticked: tickedRows.length,
    total: rows.length,
    ready,
    attention: chosen.length - ready,
  }
}

export interface FooterModel {
  summary: string
  // Shown after the summary in amber, when projects need attention.
  attentionNote: string | null
  // Shown beside the shut-down switch while it is on and projects need attention.
  shutdownWarning: string | null
  syncNowLabel: string
  syncNowTooltip: string
  scanLabel: string
  scanTooltip: string
  disabled: boolean
}

const needs = (count: number) => (count === 1 ? 'needs' : 'need')

export function footerModel(selection: Selection, shutDownAfter: boolean): FooterModel {
  const { ticked, total, ready, attention } = selection
  const chosen = ready + attention
  const summary =
    ticked > 0
      ? `${ticked} of ${countWord(total, 'project')} selected`
      : total === 1
        ? '1 project'
        : `All ${total} projects`
  const count = attention > 0 ? `${ready} of ${chosen}` : `${ready}`
  const skipped = attention > 0 ? ` (${attention} skipped: needs attention)` : ''
  const disabled = ready === 0
  const blocked = 'Fix the projects that need attention first'
  return {
    summary,
    attentionNote: attention > 0 ? ` · ${attention} ${needs(attention)} attention and will be skipped` : null,
    shutdownWarning:
      shutDownAfter && attention > 0
        ? `Shutdown will be skipped: ${countWord(attention, 'project')} ${needs(attention)} attention and will be skipped.`
        : null,
    syncNowLabel: `${ticked > 0 ? 'Sync selected now' : 'Sync all now'} (${count})`,
    syncNowTooltip: disabled
      ? blocked
      : `Scan and sync ${countWord(ready, 'project')} right away — skips the preview${skipped}`,
    scanLabel: `${ticked > 0 ? 'Scan selected' : 'Scan all'} (${count})`,
    scanTooltip: disabled
      ? blocked
      : `Scan ${countWord(ready, 'project')}, then review one combined preview before syncing${skipped}`,
    disabled,
  }
}

// ---- Stable rows ---------------------------------------------------------------

function sameStatus(a: ProjectRowModel['source'], b: ProjectRowModel['source']): boolean {
  return a.label === b.label && a.tone === b.tone && a.checking === b.checking
}

// Keeps the previous model of every row that shows the same as before, so a
// change of one folder's state redraws only the rows that use it.
export function reuseRows(previous: readonly ProjectRowModel[], next: ProjectRowModel[]): ProjectRowModel[] {
  const before = new Map(previous.map((row) => [row.project.id, row]))
  return next.map((row) => {
    const old = before.get(row.project.id)
    const same =
      old !== undefined &&
      old.project === row.project &&
      old.description === row.description &&
      old.sharedTarget === row.sharedTarget &&
      old.lastSync?.by === row.lastSync?.by &&
      old.lastSync?.run.finishedAt === row.lastSync?.run.finishedAt &&
      sameStatus(old.source, row.source) &&
      sameStatus(old.target, row.target)
    return same ? old : row
  })
}
