// ui/lib/format: how the interface writes numbers, sizes, rates,
// durations, times and paths. English (United States) number conventions
// everywhere; dates in the user's own locale.
//
// Exports (stable):
//   formatInteger, formatNumber, roundHalfAway, NOT_AVAILABLE ("—")
//   countWord(n, singular, plural?)
//   formatSize, formatRate
//   formatDurationSecs, formatDurationMs, formatTimeLeft, NO_DURATION ("–")
//   formatPercent
//   formatRelativeTime(then, now?, locale?), formatShortDate, formatDateTime
//   PathDisplay, RelativePathDisplay, splitRelativePath
export * from './number'
export * from './count'
export * from './size'
export * from './duration'
export * from './percent'
export * from './time'
