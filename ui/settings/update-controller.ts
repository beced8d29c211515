// The update controller: checks for an update (silently at start, or when
// the user asks), downloads and installs it, and refuses to install while a
// scan or sync is running, because installing closes the app.
//
// Everything runs on the page's one thread; "in flight" below means an
// awaited promise that has not settled yet.
import { CommandError, errorText } from '../lib/client'
import { createListeners } from '../lib/shared-value'

export type UpdatePhase = 'check' | 'download' | 'install'

export interface UpdateInfo {
  currentVersion: string | null
  version: string
  notes: string | null
  date: string | null
}

export interface DownloadProgress {
  downloaded: number
  total: number | null
}

export type UpdateState =
  | { status: 'idle' }
  | { status: 'checking' }
  | { status: 'up-to-date'; currentVersion: string | null }
  | { status: 'available'; update: UpdateInfo; downloaded: boolean }
  | { status: 'downloading'; update: UpdateInfo; progress: DownloadProgress }
  | { status: 'installing'; update: UpdateInfo }
  | { status: 'error'; message: string; during: UpdatePhase; update: UpdateInfo | null }

// What the check function answers; `handle` names the offered update in
// the client's later calls.
export type CheckOutcome<H> =
  | { status: 'available'; update: UpdateInfo; handle: H }
  | { status: 'up-to-date'; currentVersion: string | null }
  | { status: 'error'; message: string }

export type DownloadEvent =
  | { event: 'started'; contentLength: number | null }
  | { event: 'progress'; chunkLength: number }
  | { event: 'finished' }

export interface UpdateClient<H> {
  // Never rejects in the shell's client: failures come back worded.
  check(): Promise<CheckOutcome<H>>
  // Resolves when the update is downloaded and verified.
  download(handle: H, onEvent: (event: DownloadEvent) => void): Promise<void>
  // Runs the installer, which closes the app.
  install(handle: H): Promise<void>
  release(handle: H): Promise<void>
}

export interface UpdateControllerDeps<H> {
  client: UpdateClient<H>
  // Writes unsaved settings now; waited for at most flushTimeoutMs.
  flushSettings(): Promise<void>
  flushTimeoutMs?: number
}

export interface UpdateController {
  get(): UpdateState
  subscribe(listener: () => void): () => void
  // Starts a check or joins the one in flight; resolves with the state it
  // left. A silent check shows no failure.
  check(silent: boolean): Promise<UpdateState>
  // Downloads the known update when needed, then installs it. Does nothing
  // without a known update, while a batch is busy, or while a check or
  // another install runs.
  install(): Promise<void>
  // Whether a batch is busy; the main screen tells every change.
  setBusy(busy: boolean): void
}

export const FLUSH_TIMEOUT_MS = 3000

// ---- Wording ---------------------------------------------------------------

export const UPDATE_MESSAGES = {
  invalidAnswer: "The update server didn't send a valid answer. Try again later.",
  fallback: 'Something went wrong.',
} as const

// The sentence the user sees for a failed step. The shell words its own
// failures from their kind and the step; what never reached it (the page
// without the shell, a broken call) is worded here.
export function updateFailureMessage(error: unknown, during: UpdatePhase): string {
  const text = errorText(error)
  const own = text.trim() === '' ? UPDATE_MESSAGES.fallback : text
  if (error instanceof CommandError) return own
  return during === 'install' ? `The installer couldn't be started: ${own}` : own
}

// ---- Download progress -----------------------------------------------------

function isPositive(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0
}

export function nextDownloadProgress(progress: DownloadProgress, event: DownloadEvent): DownloadProgress {
  switch (event.event) {
    case 'started':
      return { downloaded: 0, total: isPositive(event.contentLength) ? event.contentLength : null }
    case 'progress':
      return isPositive(event.chunkLength)
        ? { ...progress, downloaded: progress.downloaded + event.chunkLength }
        : progress
    case 'finished':
      return progress.total === null ? { ...progress, total: progress.downloaded } : progress
    default:
      return progress
  }
}

// The update a state is about, when one is known.
export function updateKnown(state: UpdateState): UpdateInfo | null {
  switch (state.status) {
    case 'available':
    case 'downloading':
    case 'installing':
      return state.update
    case 'error':
      return state.update
    default:
      return null
  }
}

// ---- The controller --------------------------------------------------------

interface Remembered<H> {
  handle: H
  update: UpdateInfo
  downloaded: boolean
}

// Resolves when `work` settles or after `ms`, whichever comes first;
// rejects only with work's own failure.
function settleWithin(work: Promise<unknown>, ms: number): Promise<'done' | 'late'> {
  let timer: ReturnType<typeof setTimeout> | undefined
  const late = new Promise<'late'>((resolve) => {
    timer = setTimeout(() => resolve('late'), ms)
  })
  return Promise.race([work.then(() => 'done' as const), late]).finally(() => clearTimeout(timer))
}

export function createUpdateController<H>(deps: UpdateControllerDeps<H>): UpdateController {
  const { client } = deps
  const flushTimeoutMs = deps.flushTimeoutMs ?? FLUSH_TIMEOUT_MS
  let state: UpdateState = { status: 'idle' }
  let remembered: Remembered<H> | null = null
  let checkInFlight: Promise<UpdateState> | null = null
  let errorsVisible = false
  let installInProgress = false
  let busy = false
  const listeners = createListeners()

  function set(next: UpdateState): void {
    state = next
    listeners.notify()
  }

  function release(previous: Remembered<H>): void {
    Promise.resolve()
      .then(() => client.release(previous.handle))
      .catch((error: unknown) => console.warn('Could not release the update:', error))
  }

  async function runCheck(): Promise<UpdateState> {
    set({ status: 'checking' })
    let outcome: CheckOutcome<H>
    try {
      outcome = await client.check()
    } catch (error) {
      outcome = { status: 'error', message: errorText(error) }
    }
    if (remembered) release(remembered)
    remembered = null
    checkInFlight = null
    if (outcome.status === 'available') {
      remembered = { handle: outcome.handle, update: outcome.update, downloaded: false }
      set({ status: 'available', update: outcome.update, downloaded: false })
    } else if (outcome.status === 'up-to-date') {
      set({ status: 'up-to-date', currentVersion: outcome.currentVersion })
    } else if (errorsVisible) {
      set({ status: 'error', message: outcome.message, during: 'check', update: null })
    } else {
      console.warn('Background update check failed:', outcome.message)
      set({ status: 'idle' })
    }
    return state
  }

  function available(current: Remembered<H>): void {
    set({ status: 'available', update: current.update, downloaded: current.downloaded })
  }

  async function download(current: Remembered<H>): Promise<boolean> {
    let progress: DownloadProgress = { downloaded: 0, total: null }
    set({ status: 'downloading', update: current.update, progress })
    try {
      await client.download(current.handle, (event) => {
        if (remembered !== current || state.status !== 'downloading') return
        progress = nextDownloadProgress(progress, event)
        set({ status: 'downloading', update: current.update, progress })
      })
    } catch (error) {
      console.warn('Update download failed:', error)
      if (remembered === current) {
        set({
          status: 'error',
          message: updateFailureMessage(error, 'download'),
          during: 'download',
          update: current.update,
        })
      }
      return false
    }
    current.downloaded = true
    return true
  }

  async function flushSettings(): Promise<void> {
    try {
      const settled = await settleWithin(Promise.resolve().then(deps.flushSettings), flushTimeoutMs)
      if (settled === 'late')
        console.warn('Preparing the update failed:', `the settings were not written within ${flushTimeoutMs} ms`)
    } catch (error) {
      console.warn('Preparing the update failed:', error)
    }
  }

  async function runInstall(current: Remembered<H>): Promise<void> {
    if (!current.downloaded && !(await download(current))) return
    if (remembered !== current) return
    if (busy) return available(current)
    set({ status: 'installing', update: current.update })
    await flushSettings()
    if (busy) return available(current)
    try {
      await client.install(current.handle)
    } catch (error) {
      console.warn('Update install failed:', error)
      set({
        status: 'error',
        message: updateFailureMessage(error, 'install'),
        during: 'install',
        update: current.update,
      })
    }
  }

  return {
    get: () => state,
    subscribe: listeners.subscribe,
    check(silent) {
      if (!silent) errorsVisible = true
      if (checkInFlight) return checkInFlight
      if (installInProgress || state.status === 'downloading' || state.status === 'installing') {
        return Promise.resolve(state)
      }
      errorsVisible = !silent
      // In flight before the first listener hears "checking", so a listener
      // that checks joins this check.
      let settle: (state: UpdateState) => void = () => {}
      checkInFlight = new Promise<UpdateState>((resolve) => {
        settle = resolve
      })
      const flight = checkInFlight
      void runCheck().then(settle, (error: unknown) => {
        checkInFlight = null
        console.warn('Update check failed:', error)
        settle(state)
      })
      return flight
    },
    async install() {
      const current = remembered
      if (!current || installInProgress || busy || checkInFlight) return
      installInProgress = true
      try {
        await runInstall(current)
      } finally {
        installInProgress = false
      }
    },
    setBusy(flag) {
      busy = flag
    },
  }
}
