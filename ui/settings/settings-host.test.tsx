// @vitest-environment happy-dom
import { cleanup, render } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { pageUpdateController } from './page-updates'
import { SettingsHost } from './settings-host'

afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

describe('the settings host', () => {
  it("hands every change of the batch's busy flag to the update controller", () => {
    const setBusy = vi.spyOn(pageUpdateController(), 'setBusy')
    const view = render(<SettingsHost open={false} onOpenChange={() => {}} />)
    view.rerender(<SettingsHost open={false} onOpenChange={() => {}} busy />)
    view.rerender(<SettingsHost open={false} onOpenChange={() => {}} busy={false} />)
    expect(setBusy.mock.calls.map(([busy]) => busy)).toEqual([false, true, false])
  })
})
