import { roundHalfAway } from './number'

// A fraction as a whole percentage, rounded down so that 100% means done:
// 0.999 -> "99%". The product is first cleaned of binary noise, so 0.29
// (28.999999999999996 in floating point) is written 29%.
// An infinite fraction is clamped like any other; only NaN has no value.
export function formatPercent(fraction: number): string {
  if (Number.isNaN(fraction)) return '0%'
  if (!Number.isFinite(fraction)) return fraction > 0 ? '100%' : '0%'
  const percent = Math.floor(roundHalfAway(fraction * 100, 9))
  return `${Math.min(100, Math.max(0, percent))}%`
}
