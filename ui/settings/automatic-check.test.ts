import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createAutomaticUpdateCheck } from './automatic-check'
import type { UpdateState } from './update-controller'

const available: UpdateState = {
  status: 'available',
  update: { currentVersion: '0.1.0', version: '0.2.0', notes: null, date: null },
  downloaded: false,
}

beforeEach(() => {
  vi.useFakeTimers()
})

afterEach(() => {
  vi.useRealTimers()
})

function setup(answer: UpdateState, dialogOpen = false) {
  const check = vi.fn(async (_silent: boolean) => answer)
  const announce = vi.fn()
  const automatic = createAutomaticUpdateCheck({ controller: { check }, isDialogOpen: () => dialogOpen, announce })
  return { automatic, check, announce }
}

describe('the automatic update check', () => {
  it('checks silently 4 s after it was scheduled, once', async () => {
    const { automatic, check } = setup({ status: 'up-to-date', currentVersion: '0.1.0' })
    automatic.schedule()
    await vi.advanceTimersByTimeAsync(3999)
    expect(check).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(check).toHaveBeenCalledWith(true)
    automatic.schedule()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(check).toHaveBeenCalledTimes(1)
  })

  it('a countdown stopped before its end starts afresh when scheduled again', async () => {
    const { automatic, check } = setup({ status: 'idle' })
    const stop = automatic.schedule()
    await vi.advanceTimersByTimeAsync(2000)
    stop()
    automatic.schedule()
    await vi.advanceTimersByTimeAsync(3999)
    expect(check).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(check).toHaveBeenCalledTimes(1)
  })

  it.each<[string, UpdateState, boolean, string[]]>([
    ['announces an update found while the dialog is closed', available, false, ['0.2.0']],
    ['says nothing while the dialog is open', available, true, []],
    ['says nothing without an update', { status: 'up-to-date', currentVersion: '0.1.0' }, false, []],
    ['says nothing after a failure', { status: 'idle' }, false, []],
  ])('%s', async (_, answer, open, announced) => {
    const { automatic, announce } = setup(answer, open)
    automatic.schedule()
    await vi.advanceTimersByTimeAsync(4000)
    expect(announce.mock.calls.map(([version]) => version)).toEqual(announced)
  })
})
