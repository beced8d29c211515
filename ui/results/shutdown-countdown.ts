// The 60-second countdown before the computer shuts down after a batch.
// It counts against a deadline, not by adding up ticks: a page that was
// slowed down or suspended still fires on time (at its next tick), and it
// fires at most once, whatever happens after.
import { createListeners } from '../lib/shared-value'

export const COUNTDOWN_MS = 60_000
export const TICK_MS = 250

export type CountdownState = 'counting' | 'cancelled' | 'fired'

export interface CountdownClock {
  now(): number
  setInterval(callback: () => void, ms: number): unknown
  clearInterval(handle: unknown): void
}

export interface Countdown {
  // Whole seconds to the deadline, rounded up, never below 0.
  secondsLeft(): number
  state(): CountdownState
  // Calls the listener whenever the seconds left or the state change.
  subscribe(listener: () => void): () => void
  // Fires now (once) unless cancelled or fired already.
  fireNow(): void
  // Stops the countdown for good unless it has fired.
  cancel(): void
}

const pageClock: CountdownClock = {
  now: () => Date.now(),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
}

export function createCountdown(onFire: () => void, clock: CountdownClock = pageClock): Countdown {
  const deadline = clock.now() + COUNTDOWN_MS
  const listeners = createListeners()
  let state: CountdownState = 'counting'
  let seconds = Math.ceil(COUNTDOWN_MS / 1000)
  let timer: unknown = clock.setInterval(tick, TICK_MS)

  const notify = listeners.notify

  function stop(next: CountdownState) {
    state = next
    if (timer !== null) clock.clearInterval(timer)
    timer = null
  }

  function fire() {
    if (state !== 'counting') return
    stop('fired')
    notify()
    onFire()
  }

  function tick() {
    if (state !== 'counting') return
    const left = Math.max(0, Math.ceil((deadline - clock.now()) / 1000))
    if (left <= 0) {
      seconds = 0
      fire()
      return
    }
    if (left !== seconds) {
      seconds = left
      notify()
    }
  }

  return {
    secondsLeft: () => seconds,
    state: () => state,
    subscribe: listeners.subscribe,
    fireNow: fire,
    cancel() {
      if (state !== 'counting') return
      stop('cancelled')
      notify()
    },
  }
}
