// What the user is told about a finished batch: the toast and the report's
// headline, both from the batch summary.
import { countWord, formatDurationMs } from '../lib/format'
import type { BatchSummary } from './batch-summary'

export type ToastKind = 'success' | 'warning' | 'info' | 'error'

export interface ResultToast {
  kind: ToastKind
  title: string
  description: string
}

// "{n file} written, {n item} deleted in {duration}."
export function writtenLine(s: Pick<BatchSummary, 'filesWritten' | 'deleted' | 'durationMs'>): string {
  return `${countWord(s.filesWritten, 'file')} written, ${countWord(s.deleted, 'item')} deleted in ${formatDurationMs(s.durationMs)}.`
}

const projects = (n: number) => countWord(n, 'project')
const projectsWere = (n: number) => countWord(n, 'project was', 'projects were')

function warningsDescription(s: BatchSummary): string {
  return s.skipped > 0
    ? `${projects(s.skipped)} skipped. See the report.`
    : 'Some paths were skipped during the scan. See the report.'
}

export function resultToast(s: BatchSummary, itemCount: number): ResultToast {
  switch (s.outcome) {
    case 'success':
      if (s.synced === 0) return { kind: 'success', title: 'Already in sync', description: 'Nothing needed to change.' }
      if (itemCount === 1) return { kind: 'success', title: 'Sync complete', description: writtenLine(s) }
      return { kind: 'success', title: `${projects(s.synced + s.inSync)} in sync`, description: writtenLine(s) }
    case 'warnings':
      return {
        kind: 'warning',
        title: s.synced > 0 ? 'Synced with warnings' : 'Already in sync',
        description: warningsDescription(s),
      }
    case 'partial':
      return {
        kind: 'warning',
        title:
          s.errorCount > 0 ? `Sync finished with ${countWord(s.errorCount, 'error')}` : 'Sync finished with problems',
        description: s.failed > 0 ? `${projects(s.failed)} failed. See the report.` : 'See the report for details.',
      }
    case 'cancelled':
      return { kind: 'info', title: 'Sync cancelled', description: 'Some targets are only partially synced.' }
    case 'failed':
      if (s.failed === 0 && s.skipped > 0) {
        return {
          kind: 'error',
          title: 'Nothing was synced',
          description: `${projects(s.skipped)} skipped. See the report.`,
        }
      }
      return { kind: 'error', title: 'Sync failed', description: 'See the report for details.' }
  }
}

export interface ReportHeadline {
  title: string
  text: string
}

function excludedNote(x: number): string {
  return `${projectsWere(x)} not included and still ${x === 1 ? 'has' : 'have'} changes to sync.`
}

// The text, followed by the note about projects left out when there are any.
function withExcluded(text: string, x: number): string {
  return x > 0 ? `${text} ${excludedNote(x)}` : text
}

function successHeadline(s: BatchSummary, itemCount: number): ReportHeadline {
  const x = s.excluded
  if (x > 0) {
    const title =
      itemCount === 1 ? 'Sync complete' : s.synced === 0 ? 'Already in sync' : `${projects(s.synced + s.inSync)} synced`
    return { title, text: excludedNote(x) }
  }
  if (s.synced === 0 && s.inSync > 0) {
    return { title: 'Already in sync', text: 'Every target already mirrors its source. Nothing was changed.' }
  }
  if (itemCount === 1)
    return { title: 'Sync complete', text: 'The target now mirrors the source within the sync scope.' }
  return {
    title: `${projects(s.synced + s.inSync)} in sync`,
    text: 'Every target now mirrors its source within the sync scope.',
  }
}

function warningsHeadline(s: BatchSummary, rest: string): ReportHeadline {
  const x = s.excluded
  const title = s.synced > 0 ? 'Synced with warnings' : 'Already in sync, with warnings'
  let text: string
  if (s.skipped > 0) {
    const others =
      s.synced === 0 ? `${rest} was already in sync.` : x > 0 ? `${rest} was synced.` : 'The others were synced.'
    text = `${projectsWere(s.skipped)} skipped. ${others}`
  } else {
    text =
      x > 0
        ? 'Everything included was synced, but some paths were skipped during the scan.'
        : 'Everything in the plan was synced, but some paths were skipped during the scan.'
  }
  return { title, text: withExcluded(text, x) }
}

function partialHeadline(s: BatchSummary, rest: string): ReportHeadline {
  const x = s.excluded
  const title = s.errorCount > 0 ? `Finished with ${countWord(s.errorCount, 'error')}` : 'Finished with problems'
  let text: string
  if (s.failed > 0) {
    let others: string
    if (s.synced + s.withErrors > 0) {
      others =
        x > 0
          ? 'The other included projects were synced — fix the problems and rescan.'
          : 'The other projects were synced — fix the problems and rescan.'
    } else if (s.inSync > 0) {
      others = 'The others were already in sync. Fix the problems and rescan.'
    } else {
      others = 'Fix the problems and rescan.'
    }
    text = `${projects(s.failed)} failed. ${others}`
  } else {
    text = `${rest} was synced. Fix the problems below and rescan.`
  }
  return { title, text: withExcluded(text, x) }
}

export function reportHeadline(s: BatchSummary, itemCount: number): ReportHeadline {
  const rest = s.excluded > 0 ? 'Everything else that was included' : 'Everything else'
  switch (s.outcome) {
    case 'success':
      return successHeadline(s, itemCount)
    case 'warnings':
      return warningsHeadline(s, rest)
    case 'partial':
      return partialHeadline(s, rest)
    case 'cancelled':
      return {
        title: 'Sync cancelled',
        text: "Projects that didn't finish are only partially synced (or not at all). Rescan to finish.",
      }
    case 'failed':
      if (s.failed === 0 && s.skipped > 0) {
        return {
          title: 'Nothing was synced',
          text: `${projectsWere(s.skipped)} skipped. Fix the problems below and rescan.`,
        }
      }
      return {
        title: 'Sync failed',
        text:
          s.skipped > 0
            ? `No project could be synced (${s.skipped} skipped). See the details below.`
            : 'No project could be synced. See the details below.',
      }
  }
}
