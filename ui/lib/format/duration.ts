import { formatInteger, formatNumber, roundHalfAway } from './number'

// Shown for a duration that cannot be computed.
export const NO_DURATION = '\u2013'

const pad2 = (n: number) => String(n).padStart(2, '0')

// 59 -> "59s", 61 -> "1m 01s", 3725 -> "1h 02m". Negative counts as 0.
export function formatDurationSecs(seconds: number): string {
  if (!Number.isFinite(seconds)) return NO_DURATION
  const total = Math.max(0, roundHalfAway(seconds))
  if (total < 60) return `${total}s`
  const minutes = Math.floor(total / 60)
  if (minutes < 60) return `${minutes}m ${pad2(total % 60)}s`
  return `${formatInteger(Math.floor(minutes / 60))}h ${pad2(minutes % 60)}m`
}

// 850 -> "850 ms", 1500 -> "1.5s", 9999 -> "10s", 59600 -> "1m 00s".
export function formatDurationMs(ms: number): string {
  if (!Number.isFinite(ms) || ms < 0) return NO_DURATION
  if (ms < 1000) return `${formatInteger(ms)} ms`
  if (ms < 10_000) return `${formatNumber(ms / 1000, 1)}s`
  return formatDurationSecs(ms / 1000)
}

const MAX_TIME_LEFT_SECS = 99 * 3600

// Remaining time of a run: "calculating…" without an estimate, ">99h"
// beyond 99 hours.
export function formatTimeLeft(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return 'calculating\u2026'
  if (seconds > MAX_TIME_LEFT_SECS) return '>99h'
  return formatDurationSecs(seconds)
}
