import { describe, expect, it } from 'vitest'
import { OUTCOMES, RUN_OUTCOMES, isRunOutcome, reasonText, type Outcome } from '.'

describe('outcomes', () => {
  it.each(Object.keys(OUTCOMES) as Outcome[])('%s is a run outcome only if a last run can hold it', (outcome) => {
    expect(isRunOutcome(outcome)).toBe((RUN_OUTCOMES as readonly string[]).includes(outcome))
  })

  it.each([['succeeded'], [''], [null], [3], ['Success']])('%s is not a run outcome', (value) => {
    expect(isRunOutcome(value)).toBe(false)
  })
})

describe('reasonText', () => {
  it.each([
    ['case', 'Name differs only in letter case — renamed'],
    ['mtime', 'Timestamp differs'],
    ['toString', 'toString'], // not a table entry, shown as itself
    ['unknown', 'unknown'],
  ])('%s -> %s', (reason, text) => {
    expect(reasonText(reason)).toBe(text)
  })
})
