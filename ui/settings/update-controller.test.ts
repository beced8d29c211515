import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  type CheckOutcome,
  type DownloadEvent,
  type UpdateInfo,
  type UpdatePhase,
  type UpdateState,
  createUpdateController,
  nextDownloadProgress,
  updateFailureMessage,
} from './update-controller'
import { CommandError } from '../lib/client'
import { type Deferred, deferred } from '../lib/testing/deferred'

const update = (version: string): UpdateInfo => ({ currentVersion: '0.1.0', version, notes: null, date: null })
const offer = (version: string, handle: number): CheckOutcome<number> => ({
  status: 'available',
  update: update(version),
  handle,
})

// A client whose every call waits until the test settles it.
function fakeClient() {
  const log: string[] = []
  const checks: Array<Deferred<CheckOutcome<number>>> = []
  const downloads: Array<{ handle: number; onEvent: (e: DownloadEvent) => void; done: Deferred<void> }> = []
  const installs: Array<{ handle: number; done: Deferred<void> }> = []
  const flushes: Array<Deferred<void>> = []
  let releaseFails = false
  const client = {
    check() {
      log.push('check')
      const d = deferred<CheckOutcome<number>>()
      checks.push(d)
      return d.promise
    },
    download(handle: number, onEvent: (e: DownloadEvent) => void) {
      log.push(`download ${handle}`)
      const done = deferred<void>()
      downloads.push({ handle, onEvent, done })
      return done.promise
    },
    install(handle: number) {
      log.push(`install ${handle}`)
      const done = deferred<void>()
      installs.push({ handle, done })
      return done.promise
    },
    async release(handle: number) {
      log.push(`release ${handle}`)
      if (releaseFails) throw new Error('gone')
    },
  }
  const flushSettings = () => {
    log.push('flush')
    const d = deferred<void>()
    flushes.push(d)
    return d.promise
  }
  return {
    client,
    flushSettings,
    log,
    checks,
    downloads,
    installs,
    flushes,
    failReleases: () => {
      releaseFails = true
    },
  }
}

function setup() {
  const fake = fakeClient()
  const controller = createUpdateController({ client: fake.client, flushSettings: fake.flushSettings })
  const states: UpdateState[] = []
  controller.subscribe(() => states.push(controller.get()))
  return { ...fake, controller, states }
}

// Lets every settled promise run its continuations.
const settle = () => vi.advanceTimersByTimeAsync(0)

let warnings: unknown[][]

beforeEach(() => {
  vi.useFakeTimers()
  warnings = []
  vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => {
    warnings.push(args)
  })
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

// An update that is known and, after `download`, downloaded.
async function withAvailable(version = '1.2.0', handle = 7) {
  const s = setup()
  const checked = s.controller.check(false)
  s.checks[0].resolve(offer(version, handle))
  await checked
  return s
}

async function downloaded(s: ReturnType<typeof setup>) {
  const installing = s.controller.install()
  await settle()
  s.downloads[0].done.resolve()
  await settle()
  // Wrapped, so awaiting this waits for the download only.
  return { installing }
}

describe('checking', () => {
  it.each<[string, CheckOutcome<number>, boolean, UpdateState]>([
    ['an update', offer('1.2.0', 3), false, { status: 'available', update: update('1.2.0'), downloaded: false }],
    [
      'no update',
      { status: 'up-to-date', currentVersion: '0.1.0' },
      true,
      { status: 'up-to-date', currentVersion: '0.1.0' },
    ],
    [
      'a failure the user asked about',
      { status: 'error', message: 'Offline.' },
      false,
      { status: 'error', message: 'Offline.', during: 'check', update: null },
    ],
    ['a failure of a silent check', { status: 'error', message: 'Offline.' }, true, { status: 'idle' }],
  ])('%s: checking, then the outcome', async (_, outcome, silent, expected) => {
    const s = setup()
    const result = s.controller.check(silent)
    expect(s.controller.get()).toEqual({ status: 'checking' })
    s.checks[0].resolve(outcome)
    await expect(result).resolves.toEqual(expected)
    expect(s.states).toEqual([{ status: 'checking' }, expected])
  })

  it('logs a silent failure instead of showing it', async () => {
    const s = setup()
    const result = s.controller.check(true)
    s.checks[0].resolve({ status: 'error', message: 'Offline.' })
    await result
    expect(warnings).toContainEqual(['Background update check failed:', 'Offline.'])
  })

  it('counts a check function that throws as a failure with its text', async () => {
    const s = setup()
    const result = s.controller.check(false)
    s.checks[0].reject(new Error('boom'))
    await expect(result).resolves.toEqual({ status: 'error', message: 'boom', during: 'check', update: null })
  })

  it.each<[string, boolean, boolean, 'error' | 'idle']>([
    ['a user joining a silent check makes its failure visible', true, false, 'error'],
    ['a silent call joining a user check keeps it visible', false, true, 'error'],
    ['two silent calls stay silent', true, true, 'idle'],
  ])('%s', async (_, first, second, status) => {
    const s = setup()
    const a = s.controller.check(first)
    const b = s.controller.check(second)
    expect(b).toBe(a)
    s.checks[0].resolve({ status: 'error', message: 'Offline.' })
    expect((await b).status).toBe(status)
    expect(s.log).toEqual(['check'])
  })

  it('a listener that checks when it hears "checking" joins the same check', async () => {
    const s = setup()
    const joined: Array<Promise<UpdateState>> = []
    s.controller.subscribe(() => {
      if (s.controller.get().status === 'checking' && joined.length === 0) joined.push(s.controller.check(true))
    })
    const first = s.controller.check(false)
    expect(joined[0]).toBe(first)
    expect(s.log).toEqual(['check'])
  })

  it('a later check after a visible failure starts again with its own visibility', async () => {
    const s = setup()
    const first = s.controller.check(false)
    s.checks[0].resolve({ status: 'error', message: 'Offline.' })
    await first
    const second = s.controller.check(true)
    s.checks[1].resolve({ status: 'error', message: 'Offline.' })
    expect(await second).toEqual({ status: 'idle' })
  })

  it('releases the update found before whatever the new check answers, and forgets it', async () => {
    const s = await withAvailable('1.2.0', 7)
    const again = s.controller.check(true)
    s.checks[1].resolve({ status: 'error', message: 'Offline.' })
    await again
    await settle()
    expect(s.log).toEqual(['check', 'check', 'release 7'])
    // Nothing is known any more, so there is nothing to install.
    await s.controller.install()
    expect(s.log).not.toContain('download 7')
  })

  it('remembers the newest offer and installs that one', async () => {
    const s = await withAvailable('1.2.0', 7)
    const again = s.controller.check(false)
    s.checks[1].resolve(offer('1.3.0', 8))
    await again
    const installing = s.controller.install()
    await settle()
    expect(s.log).toEqual(['check', 'check', 'release 7', 'download 8'])
    s.downloads[0].done.resolve()
    await settle()
    s.flushes[0].resolve()
    await settle()
    expect(s.installs.map((i) => i.handle)).toEqual([8])
    void installing
  })

  it('logs a release that fails and carries on', async () => {
    const s = await withAvailable('1.2.0', 7)
    s.failReleases()
    const again = s.controller.check(false)
    s.checks[1].resolve({ status: 'up-to-date', currentVersion: '0.1.0' })
    await again
    await settle()
    expect(s.controller.get().status).toBe('up-to-date')
    expect(warnings.some(([prefix]) => prefix === 'Could not release the update:')).toBe(true)
  })

  it.each<[string, (s: Awaited<ReturnType<typeof withAvailable>>) => Promise<void>, UpdateState['status']]>([
    ['downloading', async () => {}, 'downloading'],
    [
      'installing',
      async (s) => {
        s.downloads[0].done.resolve()
        await settle()
      },
      'installing',
    ],
  ])('is refused while %s: the state stays and the client is not asked', async (_, reach, status) => {
    const s = await withAvailable()
    void s.controller.install()
    await settle()
    await reach(s)
    const result = await s.controller.check(false)
    expect(result.status).toBe(status)
    expect(s.log.filter((c) => c === 'check')).toHaveLength(1)
  })
})

describe('installing', () => {
  it('downloads with progress, flushes the settings, then installs', async () => {
    const s = await withAvailable('1.2.0', 7)
    s.states.length = 0
    const installing = s.controller.install()
    await settle()
    const { onEvent } = s.downloads[0]
    onEvent({ event: 'started', contentLength: 1000 })
    onEvent({ event: 'progress', chunkLength: 400 })
    onEvent({ event: 'progress', chunkLength: 600 })
    onEvent({ event: 'finished' })
    s.downloads[0].done.resolve()
    await settle()
    expect(s.log.slice(-2)).toEqual(['download 7', 'flush'])
    s.flushes[0].resolve()
    await settle()
    expect(s.log.slice(-1)).toEqual(['install 7'])
    const u = update('1.2.0')
    expect(s.states).toEqual([
      { status: 'downloading', update: u, progress: { downloaded: 0, total: null } },
      { status: 'downloading', update: u, progress: { downloaded: 0, total: 1000 } },
      { status: 'downloading', update: u, progress: { downloaded: 400, total: 1000 } },
      { status: 'downloading', update: u, progress: { downloaded: 1000, total: 1000 } },
      { status: 'downloading', update: u, progress: { downloaded: 1000, total: 1000 } },
      { status: 'installing', update: u },
    ])
    void installing
  })

  it('waits at most 3 s for the settings to be written', async () => {
    const s = await withAvailable('1.2.0', 7)
    await downloaded(s)
    expect(s.log.slice(-1)).toEqual(['flush'])
    await vi.advanceTimersByTimeAsync(2999)
    expect(s.installs).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(s.installs.map((i) => i.handle)).toEqual([7])
    expect(warnings.some(([prefix]) => prefix === 'Preparing the update failed:')).toBe(true)
  })

  it('installs anyway when writing the settings fails, and logs it', async () => {
    const s = await withAvailable('1.2.0', 7)
    await downloaded(s)
    s.flushes[0].reject(new Error('disk full'))
    await settle()
    expect(s.installs).toHaveLength(1)
    expect(warnings).toContainEqual(['Preparing the update failed:', new Error('disk full')])
    expect(vi.getTimerCount()).toBe(0)
  })

  it.each<[string, (s: Awaited<ReturnType<typeof withAvailable>>) => void]>([
    ['nothing is known', () => {}],
    ['a batch is busy', (s) => s.controller.setBusy(true)],
    ['a check runs', (s) => void s.controller.check(true)],
  ])('does nothing when %s', async (what, prepare) => {
    const s = what === 'nothing is known' ? setup() : await withAvailable()
    prepare(s)
    await s.controller.install()
    expect(s.downloads).toHaveLength(0)
  })

  it('a second install while one runs does nothing', async () => {
    const s = await withAvailable()
    void s.controller.install()
    await settle()
    await s.controller.install()
    expect(s.downloads).toHaveLength(1)
  })

  it.each<[string, (s: Awaited<ReturnType<typeof withAvailable>>) => Promise<void>]>([
    [
      'during the download',
      async (s) => {
        s.controller.setBusy(true)
        s.downloads[0].done.resolve()
        await settle()
      },
    ],
    [
      'while the settings are written',
      async (s) => {
        s.downloads[0].done.resolve()
        await settle()
        s.controller.setBusy(true)
        s.flushes[0].resolve()
        await settle()
      },
    ],
  ])('a batch that starts %s stops before installing and keeps the download', async (_, busyAt) => {
    const s = await withAvailable('1.2.0', 7)
    const first = s.controller.install()
    await settle()
    await busyAt(s)
    await first
    expect(s.controller.get()).toEqual({ status: 'available', update: update('1.2.0'), downloaded: true })
    expect(s.installs).toHaveLength(0)

    // Once the batch is over the same download is installed.
    s.controller.setBusy(false)
    const second = s.controller.install()
    await settle()
    s.flushes[s.flushes.length - 1].resolve()
    await settle()
    expect(s.downloads).toHaveLength(1)
    expect(s.installs.map((i) => i.handle)).toEqual([7])
    void second
  })

  it("a failed download shows the shell's sentence with the update; trying again downloads again", async () => {
    const s = await withAvailable('1.2.0', 7)
    const first = s.controller.install()
    await settle()
    s.downloads[0].done.reject(
      new CommandError('The download was interrupted. Check your internet connection and try again.', 'network'),
    )
    await first
    expect(s.controller.get()).toEqual({
      status: 'error',
      message: 'The download was interrupted. Check your internet connection and try again.',
      during: 'download',
      update: update('1.2.0'),
    })
    expect(warnings.some(([prefix]) => prefix === 'Update download failed:')).toBe(true)
    void s.controller.install()
    await settle()
    expect(s.downloads).toHaveLength(2)
  })

  it('a failed install shows its worded message; trying again installs without downloading', async () => {
    const s = await withAvailable('1.2.0', 7)
    const { installing: first } = await downloaded(s)
    s.flushes[0].resolve()
    await settle()
    s.installs[0].done.reject(new Error('pkexec: not authorised'))
    await first
    expect(s.controller.get()).toEqual({
      status: 'error',
      message: "The installer couldn't be started: pkexec: not authorised",
      during: 'install',
      update: update('1.2.0'),
    })
    expect(warnings.some(([prefix]) => prefix === 'Update install failed:')).toBe(true)
    void s.controller.install()
    await settle()
    s.flushes[1].resolve()
    await settle()
    expect(s.downloads).toHaveLength(1)
    expect(s.installs).toHaveLength(2)
  })

  it('after an install, a check is possible again', async () => {
    const s = await withAvailable('1.2.0', 7)
    const { installing: first } = await downloaded(s)
    s.flushes[0].resolve()
    await settle()
    s.installs[0].done.reject(new Error('no'))
    await first
    void s.controller.check(false)
    expect(s.controller.get().status).toBe('checking')
  })
})

describe('download progress', () => {
  const zero = { downloaded: 0, total: null }
  it.each<
    [string, { downloaded: number; total: number | null }, DownloadEvent, { downloaded: number; total: number | null }]
  >([
    [
      'a start with a size',
      { downloaded: 5, total: 9 },
      { event: 'started', contentLength: 2048 },
      { downloaded: 0, total: 2048 },
    ],
    [
      'a start without a size',
      { downloaded: 5, total: 9 },
      { event: 'started', contentLength: null },
      { downloaded: 0, total: null },
    ],
    ['a start with size 0', zero, { event: 'started', contentLength: 0 }, zero],
    [
      'a chunk',
      { downloaded: 5, total: null },
      { event: 'progress', chunkLength: 10 },
      { downloaded: 15, total: null },
    ],
    [
      'a negative chunk',
      { downloaded: 5, total: null },
      { event: 'progress', chunkLength: -3 },
      { downloaded: 5, total: null },
    ],
    ['the end without a size', { downloaded: 15, total: null }, { event: 'finished' }, { downloaded: 15, total: 15 }],
    ['the end with a size', { downloaded: 15, total: 20 }, { event: 'finished' }, { downloaded: 15, total: 20 }],
  ])('%s', (_, before, event, after) => {
    expect(nextDownloadProgress(before, event)).toEqual(after)
  })
})

describe('failure wording', () => {
  // The shell words its own failures from their kind; the page shows them
  // as they come, in every step.
  it.each<[string, unknown, UpdatePhase, string]>([
    [
      "the shell's sentence for a check",
      new CommandError("Couldn't reach the update server. Check your internet connection and try again.", 'network'),
      'check',
      "Couldn't reach the update server. Check your internet connection and try again.",
    ],
    [
      "the shell's sentence for an install, already worded",
      new CommandError("The installer couldn't be started: Permission denied", 'other'),
      'install',
      "The installer couldn't be started: Permission denied",
    ],
    [
      'words in a sentence decide nothing',
      new CommandError('No network signature', 'other'),
      'download',
      'No network signature',
    ],
    ['an empty sentence', new CommandError('', 'other'), 'check', 'Something went wrong.'],
    // What never reached the shell is worded here.
    [
      'a call that failed during an install',
      new Error('pkexec: not authorised'),
      'install',
      "The installer couldn't be started: pkexec: not authorised",
    ],
    [
      'an empty failure during an install',
      new Error(''),
      'install',
      "The installer couldn't be started: Something went wrong.",
    ],
    [
      'a call that failed during a download',
      'The window shell is not reachable from this page.',
      'download',
      'The window shell is not reachable from this page.',
    ],
    ['blank', '   ', 'check', 'Something went wrong.'],
  ])('%s', (_label, error, during, message) => {
    expect(updateFailureMessage(error, during)).toBe(message)
  })
})
