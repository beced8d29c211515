// @vitest-environment happy-dom
import { cleanup, render } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { OUTCOMES, OutcomeBadge, OutcomeIcon, RUN_OUTCOMES, isRunOutcome, reasonText, type Outcome } from '.'

afterEach(cleanup)

describe('outcomes', () => {
  it('names the outcome icon by its label for assistive technology', () => {
    const { getByRole } = render(
      <>
        <OutcomeIcon outcome="partial" />
        <OutcomeBadge outcome="inSync" />
      </>,
    )
    expect(getByRole('img', { name: 'Finished with errors' })).toBeTruthy()
    expect(getByRole('img', { name: 'Already in sync' })).toBeTruthy()
  })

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
