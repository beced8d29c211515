// The shut-down after a batch: the countdown the dialog shows, the toasts
// around it and the one call of the core's shutdown_system per countdown.
// Plain TypeScript with a subscribe function; the dialog only reads it.
import { errorText } from '../lib/client/errors'
import { createListeners } from '../lib/shared-value'
import { type Countdown, type CountdownClock, createCountdown } from './shutdown-countdown'
import { shutdownSkippedText } from './shutdown-reasons'

export type ShutdownView = { phase: 'idle' } | { phase: 'counting'; secondsLeft: number }

export interface ShutdownToasts {
  info(title: string): void
  warning(title: string, description: string): void
  // A toast that waits; returns its id so that it can turn into an error,
  // or into the note that the computer is still running.
  loading(title: string): string | number
  error(id: string | number, title: string, description: string): void
  stalled(id: string | number, title: string, description: string): void
}

export interface ShutdownControllerDeps {
  shutdownSystem(): Promise<void>
  toasts: ShutdownToasts
  clock?: CountdownClock
}

export interface ShutdownController {
  get(): ShutdownView
  subscribe(listener: () => void): () => void
  // Opens the countdown (a running one stays as it is).
  start(): void
  // "Cancel shutdown", Escape or closing the dialog.
  cancel(): void
  // "Shut down now".
  shutDownNow(): void
  // Tells the user why an armed shut-down does not happen.
  skip(reason: string): void
  dispose(): void
}

export const SHUTDOWN_SKIPPED = 'Shutdown skipped'
export const SHUTDOWN_CANCELLED = 'Shutdown cancelled'
export const SHUTTING_DOWN = 'Shutting down\u2026'
export const SHUTDOWN_FAILED = "Couldn't shut down"
// An accepted request after which the computer is still running this long
// has stalled (an application refusing to quit, a policy): say so rather
// than wait forever.
export const SHUTDOWN_STALL_MS = 60_000
export const SHUTDOWN_STALLED = "The computer hasn't shut down"
export const SHUTDOWN_STALLED_TEXT =
  'It was asked to a minute ago and is still running. Save your work and shut it down from the system if you still want to.'

export function createShutdownController(deps: ShutdownControllerDeps): ShutdownController {
  const listeners = createListeners()
  let countdown: Countdown | null = null
  let unsubscribe: (() => void) | null = null
  let view: ShutdownView = { phase: 'idle' }
  let stall: ReturnType<typeof setTimeout> | null = null

  function set(next: ShutdownView) {
    view = next
    listeners.notify()
  }

  function close() {
    unsubscribe?.()
    unsubscribe = null
    countdown = null
    set({ phase: 'idle' })
  }

  async function shutDown() {
    close()
    const id = deps.toasts.loading(SHUTTING_DOWN)
    try {
      await deps.shutdownSystem()
    } catch (error) {
      deps.toasts.error(id, SHUTDOWN_FAILED, errorText(error))
      return
    }
    stall = setTimeout(() => {
      stall = null
      deps.toasts.stalled(id, SHUTDOWN_STALLED, SHUTDOWN_STALLED_TEXT)
    }, SHUTDOWN_STALL_MS)
  }

  return {
    get: () => view,
    subscribe: listeners.subscribe,
    start() {
      if (countdown) return
      const running = createCountdown(() => void shutDown(), deps.clock)
      countdown = running
      unsubscribe = running.subscribe(() => {
        if (running.state() === 'counting') set({ phase: 'counting', secondsLeft: running.secondsLeft() })
      })
      set({ phase: 'counting', secondsLeft: running.secondsLeft() })
    },
    cancel() {
      if (!countdown) return
      countdown.cancel()
      close()
      deps.toasts.info(SHUTDOWN_CANCELLED)
    },
    shutDownNow() {
      countdown?.fireNow()
    },
    skip(reason) {
      deps.toasts.warning(SHUTDOWN_SKIPPED, shutdownSkippedText(reason))
    },
    dispose() {
      if (stall !== null) clearTimeout(stall)
      stall = null
      countdown?.cancel()
      unsubscribe?.()
      unsubscribe = null
      countdown = null
      listeners.clear()
    },
  }
}
