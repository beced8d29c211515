import { NOT_AVAILABLE } from './number'

const MINUTE = 60_000
const HOUR = 60 * MINUTE
const DAY = 24 * HOUR

// `locale` defaults to the user's own; tests pass one.
export function formatShortDate(epochMs: number, locale?: string): string {
  const date = new Date(epochMs)
  if (Number.isNaN(date.getTime())) return NOT_AVAILABLE
  return new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', year: 'numeric' }).format(date)
}

export function formatDateTime(epochMs: number, locale?: string): string {
  const date = new Date(epochMs)
  if (Number.isNaN(date.getTime())) return NOT_AVAILABLE
  return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }).format(date)
}

// How long ago `thenMs` was, seen from `nowMs`; a moment in the future
// counts as now. Whole units, rounded down.
export function formatRelativeTime(thenMs: number, nowMs: number = Date.now(), locale?: string): string {
  if (!Number.isFinite(thenMs) || !Number.isFinite(nowMs)) return NOT_AVAILABLE
  const diff = Math.max(0, nowMs - thenMs)
  if (diff < MINUTE) return 'just now'
  if (diff < HOUR) return `${Math.floor(diff / MINUTE)} min ago`
  if (diff < DAY) return `${Math.floor(diff / HOUR)} h ago`
  const days = Math.floor(diff / DAY)
  if (days === 1) return 'yesterday'
  if (days < 7) return `${days} days ago`
  return formatShortDate(thenMs, locale)
}
