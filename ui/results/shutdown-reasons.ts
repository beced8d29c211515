// Why an armed shut-down does not happen after a batch: the computer only
// goes off when every project synced without errors and nothing was
// cancelled or skipped.
import { type BatchItem, type BatchState, itemOutcome, resultErrorCount } from '../batch/batch-state'

export const SCAN_CANCELLED_REASON = 'the scan was cancelled'
export const RUN_FAILED_REASON = 'the run failed'

export function shutdownSkippedText(reason: string): string {
  return `Shutdown skipped because ${reason}.`
}

const quoted = (name: string) => `\u201c${name}\u201d`

function failedReason(failed: BatchItem[]): string {
  if (failed.length > 1) return `${failed.length} projects failed`
  const [item] = failed
  return item.scan === 'failed' ? `the scan of ${quoted(item.name)} failed` : `the sync of ${quoted(item.name)} failed`
}

function partialReason(partial: BatchItem[]): string {
  if (partial.length > 1) return `${partial.length} projects finished with errors`
  const [item] = partial
  const errors = item.report ? resultErrorCount(item.report) : 0
  return `${quoted(item.name)} finished with ${errors} ${errors === 1 ? 'error' : 'errors'}`
}

function skippedReason(skipped: BatchItem[]): string {
  if (skipped.length > 1) return `${skipped.length} projects were skipped`
  const [item] = skipped
  return `${quoted(item.name)} was skipped (${item.skipReason ?? 'not scanned'})`
}

// The first reason that applies, or null when the shut-down goes ahead.
export function shutdownSkipReason(state: Pick<BatchState, 'items' | 'cancelling'>): string | null {
  const withOutcome = state.items.map((item) => ({ item, outcome: itemOutcome(item) }))
  const having = (...outcomes: string[]) => withOutcome.filter((o) => outcomes.includes(o.outcome)).map((o) => o.item)
  if (state.cancelling || having('cancelled', 'notRun').length > 0) return 'the sync was cancelled'
  const failed = having('failed')
  if (failed.length > 0) return failedReason(failed)
  const partial = having('partial')
  if (partial.length > 0) return partialReason(partial)
  const skipped = having('skipped')
  if (skipped.length > 0) return skippedReason(skipped)
  if (state.items.length === 0) return 'no project was synced'
  return null
}
