import { formatInteger } from './number'

// "{n word}": the count, then the singular when the count is exactly 1,
// otherwise the plural (the singular with "s" unless given).
export function countWord(count: number, singular: string, plural: string = `${singular}s`): string {
  return `${formatInteger(count)} ${count === 1 ? singular : plural}`
}
