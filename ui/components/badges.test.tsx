// @vitest-environment happy-dom
import { cleanup, render } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { OutcomeBadge, OutcomeIcon } from './badges'

afterEach(cleanup)

describe('outcome badges', () => {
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
})
