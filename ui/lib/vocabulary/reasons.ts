// Why a plan entry is there, keyed by its `reason`; shown as the tooltip of
// the entry's badge.
import type { PlanReason } from '../client/types'

export const REASONS: Record<PlanReason, string> = {
  new: 'New in source',
  size: 'Size differs',
  mtime: 'Timestamp differs',
  type: 'File/folder type conflict',
  extra: 'Not in source',
  case: 'Name differs only in letter case — renamed',
  moved: 'In the target at another place — moved, not copied again',
}

// The text for a reason; an unknown reason (a newer core) shows as itself.
export function reasonText(reason: string): string {
  return Object.prototype.hasOwnProperty.call(REASONS, reason) ? REASONS[reason as PlanReason] : reason
}
