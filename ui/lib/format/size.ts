import { formatNumber } from './number'

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'] as const

// Binary steps of 1024. The unit is chosen first and the value rounded
// afterwards, so 1,048,575 B is written 1,024 KB.
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B'
  let value = bytes
  let unit = 0
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024
    unit += 1
  }
  if (unit === 0) return `${formatNumber(value, 3)} B`
  return `${formatNumber(value, value < 10 ? 2 : 1)} ${UNITS[unit]}`
}

export function formatRate(bytesPerSecond: number): string {
  return `${formatSize(bytesPerSecond)}/s`
}
