import { describe, expect, it } from 'vitest'
import {
  countWord,
  formatDateTime,
  formatDurationMs,
  formatDurationSecs,
  formatInteger,
  formatNumber,
  formatPercent,
  formatRate,
  formatRelativeTime,
  formatShortDate,
  formatSize,
  formatTimeLeft,
  roundHalfAway,
} from '.'

describe('roundHalfAway', () => {
  it.each([
    [2.5, 0, 3],
    [-2.5, 0, -3],
    [0.5, 0, 1],
    [-0.5, 0, -1],
    [1.005, 2, 1.01], // binary value is just below 1.005
    [1.45, 1, 1.5],
    [-1.45, 1, -1.5],
    [2.675, 2, 2.68],
    [1234.5, 0, 1235],
    [1e-7, 2, 0],
    [-0.0001, 2, 0],
  ])('%s to %s decimals is %s', (value, digits, expected) => {
    expect(roundHalfAway(value, digits)).toBe(expected)
    expect(Object.is(roundHalfAway(value, digits), -0)).toBe(false)
  })
})

describe('formatInteger and formatNumber', () => {
  it.each([
    [0, '0'],
    [7, '7'],
    [999, '999'],
    [1000, '1,000'],
    [1234567, '1,234,567'],
    [-1234567, '-1,234,567'],
    [12480, '12,480'],
    [1234.5, '1,235'],
    [-0.4, '0'],
    [Number.NaN, '\u2014'],
    [Number.POSITIVE_INFINITY, '\u2014'],
  ])('integer %s is %s', (value, expected) => {
    expect(formatInteger(value)).toBe(expected)
  })

  it.each([
    [1.5, 3, '1.5'],
    [1.25, 1, '1.3'],
    [2.0, 2, '2'],
    [1023.9996, 3, '1,024'],
    [0.1 + 0.2, 3, '0.3'],
    [-3.14159, 2, '-3.14'],
  ])('%s with at most %s decimals is %s', (value, decimals, expected) => {
    expect(formatNumber(value, decimals)).toBe(expected)
  })
})

describe('countWord', () => {
  it.each([
    [0, 'file', undefined, '0 files'],
    [1, 'file', undefined, '1 file'],
    [2, 'file', undefined, '2 files'],
    [12480, 'file', undefined, '12,480 files'],
    [2, 'project was', 'projects were', '2 projects were'],
    [1, 'project was', 'projects were', '1 project was'],
    [1, 'entry', 'entries', '1 entry'],
    [3, 'entry', 'entries', '3 entries'],
  ])('%s %s', (count, singular, plural, expected) => {
    expect(countWord(count, singular, plural)).toBe(expected)
  })
})

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
    [1, '1 B'],
    [0.5, '0.5 B'],
    [1023, '1,023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [10_235, '10 KB'], // 9.995 KB rounds to 10 within the two-decimal range
    [1_048_575, '1,024 KB'], // the unit is chosen before rounding
    [1_048_576, '1 MB'],
    [10_485_760, '10 MB'],
    [5_000_000_000, '4.66 GB'],
    [1024 ** 4 * 3.25, '3.25 TB'],
    [1024 ** 5 * 2048, '2,048 PB'], // no unit beyond PB
  ])('%s bytes is %s', (bytes, expected) => {
    expect(formatSize(bytes)).toBe(expected)
  })

  it.each([
    [12.5 * 1024 * 1024, '12.5 MB/s'],
    [0, '0 B/s'],
    [800, '800 B/s'],
  ])('rate %s is %s', (rate, expected) => {
    expect(formatRate(rate)).toBe(expected)
  })
})

describe('durations', () => {
  it.each([
    [0, '0s'],
    [-3, '0s'],
    [0.4, '0s'],
    [59, '59s'],
    [59.5, '1m 00s'],
    [60, '1m 00s'],
    [61, '1m 01s'],
    [3599, '59m 59s'],
    [3600, '1h 00m'],
    [3725, '1h 02m'],
    [356_400, '99h 00m'],
    [Number.NaN, '\u2013'],
  ])('%s seconds is %s', (secs, expected) => {
    expect(formatDurationSecs(secs)).toBe(expected)
  })

  it.each([
    [Number.NaN, '\u2013'],
    [-1, '\u2013'],
    [Number.POSITIVE_INFINITY, '\u2013'],
    [0, '0 ms'],
    [850, '850 ms'],
    [849.5, '850 ms'],
    [1000, '1s'],
    [1500, '1.5s'],
    [2000, '2s'],
    [9_999, '10s'],
    [10_000, '10s'],
    [59_600, '1m 00s'],
    [61_000, '1m 01s'],
    [3_600_000, '1h 00m'],
  ])('%s ms is %s', (ms, expected) => {
    expect(formatDurationMs(ms)).toBe(expected)
  })

  it.each([
    [null, 'calculating\u2026'],
    [undefined, 'calculating\u2026'],
    [Number.NaN, 'calculating\u2026'],
    [Number.POSITIVE_INFINITY, 'calculating\u2026'],
    [0, '0s'],
    [42, '42s'],
    [356_400, '99h 00m'],
    [356_401, '>99h'],
    [1e9, '>99h'],
  ])('time left %s is %s', (secs, expected) => {
    expect(formatTimeLeft(secs)).toBe(expected)
  })
})

describe('formatPercent', () => {
  it.each([
    [0, '0%'],
    [0.5, '50%'],
    [0.999, '99%'],
    [1, '100%'],
    [1.7, '100%'],
    [-0.2, '0%'],
    [0.29, '29%'], // 28.999999999999996 in floating point
    [0.57, '57%'],
    [0.005, '0%'],
    [Number.NaN, '0%'],
    [Number.POSITIVE_INFINITY, '100%'],
    [Number.NEGATIVE_INFINITY, '0%'],
  ])('%s is %s', (fraction, expected) => {
    expect(formatPercent(fraction)).toBe(expected)
  })
})

describe('relative time', () => {
  const now = Date.UTC(2026, 4, 20, 12, 0, 0)
  const sec = 1000
  const min = 60 * sec
  const hour = 60 * min
  const day = 24 * hour

  it.each([
    [0, 'just now'],
    [-5 * min, 'just now'], // a moment in the future counts as now
    [59 * sec, 'just now'],
    [60 * sec, '1 min ago'],
    [59 * min + 59 * sec, '59 min ago'],
    [hour, '1 h ago'],
    [23 * hour + 59 * min, '23 h ago'],
    [day, 'yesterday'],
    [36 * hour, 'yesterday'],
    [47 * hour + 59 * min, 'yesterday'],
    [48 * hour, '2 days ago'],
    [6 * day + 23 * hour, '6 days ago'],
  ])('%s ms ago is %s', (ago, expected) => {
    expect(formatRelativeTime(now - ago, now, 'en-US')).toBe(expected)
  })

  it('falls back to the short date from seven days on', () => {
    expect(formatRelativeTime(now - 7 * day, now, 'en-US')).toBe(formatShortDate(now - 7 * day, 'en-US'))
  })

  it('writes dates in the given locale', () => {
    const when = Date.UTC(2026, 0, 5, 12, 0, 0)
    expect(formatShortDate(when, 'en-US')).toMatch(/^Jan \d{1,2}, 2026$/)
    expect(formatShortDate(when, 'de-DE')).toMatch(/^\d{1,2}\. Jan\. 2026$/)
    expect(formatDateTime(when, 'en-US')).toMatch(/^Jan \d{1,2}, 2026, \d{1,2}:\d{2}\s?[AP]M$/)
  })

  it.each([[Number.NaN], [Number.POSITIVE_INFINITY]])('an unusable instant %s is not available', (value) => {
    expect(formatRelativeTime(value, now)).toBe('\u2014')
    expect(formatShortDate(value)).toBe('\u2014')
    expect(formatDateTime(value)).toBe('\u2014')
  })
})
