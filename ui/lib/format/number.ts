// Numbers as the interface writes them: English (United States) separators
// whatever the user's locale, decimals rounded half away from zero,
// trailing zeros dropped.

// Shown where a value is not available.
export const NOT_AVAILABLE = '\u2014'

// Rounds to `digits` decimals, halves away from zero. Works on the decimal
// text of the number (its shortest round-trip form), so 1.005 rounds to
// 1.01 as a reader expects, not to 1.00 as its binary value would.
export function roundHalfAway(value: number, digits = 0): number {
  if (!Number.isFinite(value)) return value
  const sign = value < 0 ? -1 : 1
  const [mantissa, exponent] = Math.abs(value).toExponential().split('e')
  const shifted = Number(`${mantissa}e${Number(exponent) + digits}`)
  const rounded = Math.round(shifted) // shifted >= 0: Math.round is half-up
  const [m2, e2] = rounded.toExponential().split('e')
  const result = sign * Number(`${m2}e${Number(e2) - digits}`)
  return result === 0 ? 0 : result // no "-0"
}

function groupThousands(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ',')
}

// At most `maxDecimals` decimals, no trailing zeros: 1234.5 -> "1,234.5".
export function formatNumber(value: number, maxDecimals = 0): string {
  if (!Number.isFinite(value)) return NOT_AVAILABLE
  const rounded = roundHalfAway(value, maxDecimals)
  const abs = Math.abs(rounded)
  if (abs >= 1e21) return (rounded < 0 ? '-' : '') + String(abs)
  const [whole, fraction = ''] = abs.toFixed(maxDecimals).split('.')
  const trimmed = fraction.replace(/0+$/, '')
  return (rounded < 0 ? '-' : '') + groupThousands(whole) + (trimmed ? `.${trimmed}` : '')
}

// 1234567 -> "1,234,567".
export function formatInteger(value: number): string {
  return formatNumber(value, 0)
}
