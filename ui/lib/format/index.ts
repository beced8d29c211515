// ui/lib/format: how the interface writes numbers, sizes, rates,
// durations, times and paths. English (United States) number conventions
// everywhere; dates in the user's own locale.
export * from './number'
export * from './count'
export * from './size'
export * from './duration'
export * from './percent'
export * from './time'
