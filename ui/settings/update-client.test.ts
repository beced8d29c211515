import { afterEach, describe, expect, it, vi } from 'vitest'
import { CommandError } from '../lib/client'
import type { UpdateOffer } from '../lib/shell'
import { CHECK_TIMEOUT_MS, DOWNLOAD_TIMEOUT_MS, createShellUpdateClient, updateInfoFromOffer } from './update-client'

afterEach(() => {
  vi.restoreAllMocks()
})

const offer: UpdateOffer = { rid: 4, currentVersion: '0.1.0', version: 'v0.2.0', notes: null, date: null }

function client(
  overrides: { check?: () => Promise<UpdateOffer | null>; appVersion?: () => Promise<string>; inShell?: boolean } = {},
) {
  const updater = {
    check: vi.fn(overrides.check ?? (async () => null)),
    download: vi.fn(async () => {}),
    install: vi.fn(async () => {}),
    release: vi.fn(async () => {}),
  }
  const made = createShellUpdateClient({
    updater,
    appVersion: overrides.appVersion ?? (async () => '0.1.0'),
    inShell: () => overrides.inShell ?? true,
  })
  return { made, updater }
}

describe('an offered update as shown', () => {
  it.each<[string, Partial<UpdateOffer>, object | null]>([
    ['a leading v is dropped', { version: 'v1.4.0' }, { version: '1.4.0' }],
    ['a capital V too', { version: 'V1.4.0' }, { version: '1.4.0' }],
    ['only the first v', { version: 'vv1' }, { version: 'v1' }],
    [
      'line breaks made uniform, outer blanks trimmed',
      { notes: '\r\n  Faster scans.\r\nFixes.\r\r' },
      { notes: 'Faster scans.\nFixes.' },
    ],
    ['blank notes are none', { notes: ' \n ' }, { notes: null }],
    ['a readable date is kept', { date: '2026-11-02T10:00:00Z' }, { date: '2026-11-02T10:00:00Z' }],
    ['an unreadable date is dropped', { date: 'soon' }, { date: null }],
    ['an empty current version is none', { currentVersion: '' }, { currentVersion: null }],
    ['no version is no offer', { version: undefined }, null],
    ['a version that is only "v" is no offer', { version: 'v' }, null],
  ])('%s', (_, patch, expected) => {
    const info = updateInfoFromOffer({ ...offer, ...patch })
    if (expected === null) expect(info).toBeNull()
    else expect(info).toMatchObject(expected)
  })
})

describe('the check function', () => {
  it('outside the shell it does not ask and says why', async () => {
    const { made, updater } = client({ inShell: false })
    await expect(made.check()).resolves.toEqual({
      status: 'error',
      message: 'Updates can only be checked in the installed app.',
    })
    expect(updater.check).not.toHaveBeenCalled()
  })

  it('asks with a 15 s time-out and hands on an offer with its handle', async () => {
    const { made, updater } = client({ check: async () => ({ ...offer, notes: 'New.' }) })
    await expect(made.check()).resolves.toEqual({
      status: 'available',
      update: { currentVersion: '0.1.0', version: '0.2.0', notes: 'New.', date: null },
      handle: 4,
    })
    expect(updater.check).toHaveBeenCalledWith({ timeoutMs: CHECK_TIMEOUT_MS })
  })

  it.each<[string, () => Promise<string>, string | null]>([
    ['with the running version', async () => '0.1.0', '0.1.0'],
    ['without a version when it cannot be read', () => Promise.reject(new Error('no')), null],
  ])('no update is up to date %s', async (_, appVersion, currentVersion) => {
    const { made } = client({ appVersion })
    await expect(made.check()).resolves.toEqual({ status: 'up-to-date', currentVersion })
  })

  it("a failure is logged and shows the shell's sentence", async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const sentence = "Couldn't reach the update server. Check your internet connection and try again."
    const { made } = client({ check: () => Promise.reject(new CommandError(sentence, 'network')) })
    await expect(made.check()).resolves.toEqual({ status: 'error', message: sentence })
    expect(warn.mock.calls[0][0]).toBe('Update check failed:')
  })

  it('an offer without a handle is a bad answer', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { made } = client({ check: async () => ({ ...offer, rid: 'x' }) as unknown as UpdateOffer })
    await expect(made.check()).resolves.toEqual({
      status: 'error',
      message: "The update server didn't send a valid answer. Try again later.",
    })
  })

  it('downloads with the 10 minute time-out, installs and releases by handle', async () => {
    const { made, updater } = client()
    const onEvent = () => {}
    await made.download(4, onEvent)
    await made.install(4)
    await made.release(4)
    expect(updater.download).toHaveBeenCalledWith(4, onEvent, { timeoutMs: DOWNLOAD_TIMEOUT_MS })
    expect(updater.install).toHaveBeenCalledWith(4)
    expect(updater.release).toHaveBeenCalledWith(4)
  })
})
