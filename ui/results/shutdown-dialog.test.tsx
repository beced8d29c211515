// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createShutdownController } from './shutdown-controller'
import { countdownAnnouncement, ShutdownDialog } from './shutdown-dialog'

const toasts = { info: vi.fn(), warning: vi.fn(), loading: vi.fn(() => 1), error: vi.fn(), stalled: vi.fn() }

beforeEach(() => {
  vi.useFakeTimers()
  vi.clearAllMocks()
})
afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

function open() {
  const shutdownSystem = vi.fn(async () => {})
  const controller = createShutdownController({ shutdownSystem, toasts })
  render(<ShutdownDialog controller={controller} />)
  act(() => controller.start())
  return { controller, shutdownSystem }
}

describe('ShutdownDialog', () => {
  it('counts down with "Cancel shutdown" focused', () => {
    open()
    expect(screen.getByRole('alertdialog', { name: 'Shutting down in 60 s' })).toBeTruthy()
    expect(document.activeElement?.textContent).toBe('Cancel shutdown')
    act(() => vi.advanceTimersByTime(15_000))
    expect(screen.getByRole('alertdialog', { name: 'Shutting down in 45 s' })).toBeTruthy()
    expect(screen.getByRole('progressbar', { name: 'Time until shutdown' }).getAttribute('aria-valuenow')).toBe('45')
  })

  it('"Shut down now" shuts down once and closes', async () => {
    const { shutdownSystem } = open()
    fireEvent.click(screen.getByRole('button', { name: 'Shut down now' }))
    await act(async () => vi.advanceTimersByTimeAsync(61_000))
    expect(shutdownSystem).toHaveBeenCalledTimes(1)
    expect(screen.queryByRole('alertdialog')).toBeNull()
    expect(toasts.info).not.toHaveBeenCalled()
  })

  it('ignores a click on "Shut down now" whose press began before the dialog was there', async () => {
    const { shutdownSystem } = open()
    const button = screen.getByRole('button', { name: 'Shut down now' })
    // A pointer's click (detail 1) with no press on the button: a press held
    // on what was there before, released over the button.
    fireEvent.click(button, { detail: 1 })
    await act(async () => vi.advanceTimersByTimeAsync(1_000))
    expect(shutdownSystem).not.toHaveBeenCalled()
    expect(screen.getByRole('alertdialog')).toBeTruthy()
    fireEvent.pointerDown(button)
    fireEvent.click(button, { detail: 1 })
    await act(async () => vi.advanceTimersByTimeAsync(1_000))
    expect(shutdownSystem).toHaveBeenCalledTimes(1)
  })

  it.each([
    { name: '"Cancel shutdown"', act: () => fireEvent.click(screen.getByRole('button', { name: 'Cancel shutdown' })) },
    { name: 'Escape', act: () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' }) },
  ])('$name cancels for good', async ({ act: cancel }) => {
    const { shutdownSystem } = open()
    cancel()
    await act(async () => vi.advanceTimersByTimeAsync(61_000))
    expect(shutdownSystem).not.toHaveBeenCalled()
    expect(toasts.info).toHaveBeenCalledWith('Shutdown cancelled')
    expect(screen.queryByRole('alertdialog')).toBeNull()
  })

  it.each([
    [60, 'Shutting down in 60 seconds'],
    [51, 'Shutting down in 60 seconds'],
    [50, 'Shutting down in 50 seconds'],
    [6, 'Shutting down in 10 seconds'],
    [5, 'Shutting down in 5 seconds'],
    [1, 'Shutting down in 1 second'],
  ])('announces %s s as "%s"', (seconds, text) => {
    expect(countdownAnnouncement(seconds)).toBe(text)
  })
})
