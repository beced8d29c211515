import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { BatchItem } from '../batch/batch-state'
import {
  SHUTDOWN_STALL_MS,
  SHUTDOWN_STALLED_TEXT,
  type ShutdownToasts,
  createShutdownController,
} from './shutdown-controller'
import { COUNTDOWN_MS, createCountdown } from './shutdown-countdown'
import { shutdownSkipReason } from './shutdown-reasons'
import { ended, report } from './test-items'

describe('shutdownSkipReason', () => {
  it.each<{ name: string; items: BatchItem[]; cancelling?: boolean; reason: string | null }>([
    { name: 'a clean run', items: [ended.synced('a'), ended.inSync('b')], reason: null },
    { name: 'scan warnings do not stop it', items: [ended.synced('a', {}, ['w'])], reason: null },
    { name: 'a project left out does not stop it', items: [ended.synced('a'), ended.excluded('b')], reason: null },
    { name: 'a cancel was requested', items: [ended.synced('a')], cancelling: true, reason: 'the sync was cancelled' },
    { name: 'a cancelled result', items: [ended.cancelled('a')], reason: 'the sync was cancelled' },
    { name: 'a project not run', items: [ended.synced('a'), ended.notRun('b')], reason: 'the sync was cancelled' },
    {
      name: 'a cancelled scan',
      items: [ended.synced('a'), ended.scanCancelled('b')],
      reason: 'the sync was cancelled',
    },
    { name: 'one failed scan', items: [ended.scanFailed('game')], reason: 'the scan of \u201cGAME\u201d failed' },
    {
      name: 'one failed sync',
      items: [ended.synced('a'), ended.syncFailed('game')],
      reason: 'the sync of \u201cGAME\u201d failed',
    },
    { name: 'several failed', items: [ended.scanFailed('a'), ended.syncFailed('b')], reason: '2 projects failed' },
    { name: 'one with an error', items: [ended.partial('game', 1)], reason: '\u201cGAME\u201d finished with 1 error' },
    {
      name: 'one with errors',
      items: [ended.partial('game', 1234, 2)],
      reason: '\u201cGAME\u201d finished with 1234 errors',
    },
    {
      name: 'several with errors',
      items: [ended.partial('a', 1), ended.partial('b', 2)],
      reason: '2 projects finished with errors',
    },
    {
      name: 'one skipped, with its reason',
      items: [ended.synced('a'), ended.skipped('game')],
      reason: '\u201cGAME\u201d was skipped (Source folder not found)',
    },
    {
      name: 'one skipped without a reason',
      items: [ended.skipped('game', null)],
      reason: '\u201cGAME\u201d was skipped (not scanned)',
    },
    { name: 'several skipped', items: [ended.skipped('a'), ended.skipped('b')], reason: '2 projects were skipped' },
    { name: 'no items', items: [], reason: 'no project was synced' },
    {
      name: 'a cancel outranks a failure',
      items: [ended.syncFailed('a'), ended.notRun('b')],
      reason: 'the sync was cancelled',
    },
    {
      name: 'a failure outranks errors and skips',
      items: [ended.partial('a', 1), ended.skipped('b'), ended.scanFailed('c')],
      reason: 'the scan of \u201cC\u201d failed',
    },
  ])('$name', ({ items, cancelling, reason }) => {
    expect(shutdownSkipReason(report(items, { cancelling: cancelling ?? false }))).toBe(reason)
  })
})

describe('the countdown', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(1_000_000)
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it('counts whole seconds down from 60 and fires once at the deadline', () => {
    const fire = vi.fn()
    const countdown = createCountdown(fire)
    expect(countdown.secondsLeft()).toBe(60)
    vi.advanceTimersByTime(1_000)
    expect(countdown.secondsLeft()).toBe(59)
    vi.advanceTimersByTime(58_250)
    expect(countdown.secondsLeft()).toBe(1)
    expect(fire).not.toHaveBeenCalled()
    vi.advanceTimersByTime(750)
    expect(countdown.secondsLeft()).toBe(0)
    expect(countdown.state()).toBe('fired')
    vi.advanceTimersByTime(60_000)
    expect(fire).toHaveBeenCalledTimes(1)
  })

  it('fires once at resume when the page was paused past the deadline', () => {
    const fire = vi.fn()
    const countdown = createCountdown(fire)
    vi.advanceTimersByTime(10_000)
    // The page sleeps: the clock moves on, no timer runs.
    vi.setSystemTime(Date.now() + 5 * 60_000)
    expect(fire).not.toHaveBeenCalled()
    vi.advanceTimersByTime(250)
    expect(fire).toHaveBeenCalledTimes(1)
    expect(countdown.secondsLeft()).toBe(0)
    vi.advanceTimersByTime(10_000)
    expect(fire).toHaveBeenCalledTimes(1)
  })

  it('keeps to the deadline when ticks come late', () => {
    const fire = vi.fn()
    const countdown = createCountdown(fire)
    // A busy page: 20 s of clock pass while only one tick runs.
    vi.setSystemTime(Date.now() + 20_000)
    vi.advanceTimersByTime(250)
    expect(countdown.secondsLeft()).toBe(40)
  })

  it('never fires when cancelled at 59.9 s', () => {
    const fire = vi.fn()
    const countdown = createCountdown(fire)
    vi.advanceTimersByTime(59_900)
    countdown.cancel()
    vi.advanceTimersByTime(COUNTDOWN_MS)
    countdown.fireNow()
    expect(fire).not.toHaveBeenCalled()
    expect(countdown.state()).toBe('cancelled')
  })

  it('fires at once on request, and only once', () => {
    const fire = vi.fn()
    const countdown = createCountdown(fire)
    countdown.fireNow()
    countdown.fireNow()
    vi.advanceTimersByTime(COUNTDOWN_MS)
    countdown.cancel()
    expect(fire).toHaveBeenCalledTimes(1)
    expect(countdown.state()).toBe('fired')
  })

  it('tells its listeners when a second passes, not on every tick', () => {
    const countdown = createCountdown(() => {})
    const listener = vi.fn()
    countdown.subscribe(listener)
    vi.advanceTimersByTime(2_000)
    expect(listener).toHaveBeenCalledTimes(2)
  })
})

describe('the shut-down controller', () => {
  function toasts() {
    const log: string[] = []
    const fake: ShutdownToasts = {
      info: (title) => void log.push(`info ${title}`),
      warning: (title, description) => void log.push(`warning ${title}: ${description}`),
      loading: (title) => {
        log.push(`loading ${title}`)
        return 7
      },
      error: (id, title, description) => void log.push(`error#${id} ${title}: ${description}`),
      stalled: (id, title, description) => void log.push(`stalled#${id} ${title}: ${description}`),
    }
    return { log, fake }
  }

  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it('shuts down exactly once when the countdown ends, closing the dialog first', async () => {
    const { log, fake } = toasts()
    const shutdownSystem = vi.fn(async () => {})
    const controller = createShutdownController({ shutdownSystem, toasts: fake })
    controller.start()
    controller.start()
    expect(controller.get()).toEqual({ phase: 'counting', secondsLeft: 60 })
    await vi.advanceTimersByTimeAsync(COUNTDOWN_MS)
    controller.shutDownNow()
    expect(controller.get()).toEqual({ phase: 'idle' })
    expect(shutdownSystem).toHaveBeenCalledTimes(1)
    expect(log).toEqual(['loading Shutting down…'])
  })

  it('says so, offering nothing to click, when the computer is still running a minute after an accepted request', async () => {
    const { log, fake } = toasts()
    const controller = createShutdownController({ shutdownSystem: async () => {}, toasts: fake })
    controller.start()
    controller.shutDownNow()
    await vi.advanceTimersByTimeAsync(SHUTDOWN_STALL_MS - 1)
    expect(log).toEqual(['loading Shutting down…'])
    await vi.advanceTimersByTimeAsync(1)
    expect(log).toEqual(['loading Shutting down…', `stalled#7 The computer hasn't shut down: ${SHUTDOWN_STALLED_TEXT}`])
    await vi.advanceTimersByTimeAsync(10 * SHUTDOWN_STALL_MS)
    expect(log).toHaveLength(2)
  })

  it('"Shut down now" calls the core once; a failure turns the toast into an error', async () => {
    const { log, fake } = toasts()
    const shutdownSystem = vi.fn(async () => {
      throw 'Shutdown failed (exit code: 1): Access denied'
    })
    const controller = createShutdownController({ shutdownSystem, toasts: fake })
    controller.start()
    controller.shutDownNow()
    controller.shutDownNow()
    await vi.advanceTimersByTimeAsync(COUNTDOWN_MS + SHUTDOWN_STALL_MS)
    expect(shutdownSystem).toHaveBeenCalledTimes(1)
    expect(log).toEqual([
      'loading Shutting down…',
      "error#7 Couldn't shut down: Shutdown failed (exit code: 1): Access denied",
    ])
    expect(controller.get()).toEqual({ phase: 'idle' })
  })

  it('cancelling says so and never shuts down', async () => {
    const { log, fake } = toasts()
    const shutdownSystem = vi.fn(async () => {})
    const controller = createShutdownController({ shutdownSystem, toasts: fake })
    controller.start()
    await vi.advanceTimersByTimeAsync(30_000)
    expect(controller.get()).toEqual({ phase: 'counting', secondsLeft: 30 })
    controller.cancel()
    controller.cancel()
    controller.shutDownNow()
    await vi.advanceTimersByTimeAsync(COUNTDOWN_MS)
    expect(shutdownSystem).not.toHaveBeenCalled()
    expect(log).toEqual(['info Shutdown cancelled'])
  })

  it('tells why it was skipped', () => {
    const { log, fake } = toasts()
    createShutdownController({ shutdownSystem: async () => {}, toasts: fake }).skip('the run failed')
    expect(log).toEqual(['warning Shutdown skipped: Shutdown skipped because the run failed.'])
  })
})
