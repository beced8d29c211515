// The settings dialog end to end: opened from the header's gear and from
// the update toast, its choices written to a real settings.json by the
// core's store, updates from a loopback server signed with a key made for
// the test, and axe-core on every section in both layouts.
import { readFileSync } from 'node:fs'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { axeViolations } from './axe'
import { type AppOptions, type AppSession, openAppsClosedAfterEach } from './bridge-harness'
import { focusedName } from './screen-checks'
import {
  type UpdateKeys,
  type UpdateServer,
  type UpdaterSettings,
  configureUpdater,
  makeUpdateKeys,
  signedRelease,
  startUpdateServer,
  updaterReport,
} from './update-server'

const poll = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 15_000, interval: 100 })

const open = openAppsClosedAfterEach()

function appSettings(session: AppSession): unknown {
  try {
    return JSON.parse(readFileSync(session.bridge.settingsPath, 'utf8')).appSettings
  } catch {
    return undefined
  }
}

// The silent check 4 s after start has ended without an update service (it
// only logs), so what the test's own checks show stays on screen.
async function startCheckEnded(session: AppSession) {
  await poll(() => session.console.some((line) => line.includes('Background update check failed:'))).toBe(true)
}

async function openWithGear(session: AppSession) {
  const { page } = session
  await page.getByRole('button', { name: 'Settings' }).click()
  const dialog = page.getByRole('dialog')
  await dialog.waitFor()
  return dialog
}

// A fresh page and bridge per test, several sections with axe each, and the silent
// check at start: slow on a loaded machine.
describe('the settings dialog', { timeout: 120_000 }, () => {
  it.each<['light' | 'dark', number[]]>([
    ['light', [980, 640]],
    ['dark', [980]],
  ])(
    'opens from the gear on "Sync" with its entry focused; every section passes axe (%s, %j px)',
    async (colorScheme, widths) => {
      const session = await open({ colorScheme })
      const { page } = session
      const dialog = await openWithGear(session)
      await poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Sync')
      expect(await dialog.getAttribute('aria-describedby')).toBeTruthy()
      expect(await page.locator('[data-layout]').getAttribute('data-layout')).toBe('side-bar')

      for (const width of widths) {
        await page.setViewportSize({ width, height: 720 })
        await poll(() => page.locator('[data-layout]').getAttribute('data-layout')).toBe(
          width === 980 ? 'side-bar' : 'tabs',
        )
        for (const section of ['Sync', 'Appearance', 'About']) {
          await page.getByRole('tab', { name: section }).click()
          await dialog.getByRole('heading', { name: `Settings / ${section}` }).waitFor()
          expect(await axeViolations(page, '[role="dialog"]'), `${section} at ${width} px`).toEqual([])
        }
      }

      // Closed and opened again: the last section stays.
      await dialog.getByRole('button', { name: 'Close settings' }).click()
      await dialog.waitFor({ state: 'detached' })
      await openWithGear(session)
      await page.getByRole('heading', { name: 'Settings / About' }).waitFor()
    },
  )

  it('gives the focus back to the gear when it closes, with the keyboard alone', async () => {
    const session = await open()
    const { page } = session
    const gear = page.getByRole('button', { name: 'Settings' })
    const dialog = page.getByRole('dialog')
    // Escape, and Enter on "Close settings".
    for (const close of ['Escape', 'Close settings']) {
      await gear.focus()
      await page.keyboard.press('Enter')
      await poll(() => focusedName(page)).toBe('Sync')
      if (close === 'Escape') await page.keyboard.press('Escape')
      else {
        await dialog.getByRole('button', { name: 'Close settings' }).focus()
        await page.keyboard.press('Enter')
      }
      await dialog.waitFor({ state: 'detached' })
      await poll(() => focusedName(page)).toBe('Settings')
    }
  })

  it('keeps threads and theme in settings.json, and shows them again after a reload', async () => {
    const session = await open({
      settings: { projects: [], appSettings: { multiThreaded: true, threads: 10, theme: 'system' } },
    })
    const { page } = session
    await openWithGear(session)
    const threads = page.getByRole('combobox', { name: 'Threads' })
    await poll(() => threads.textContent()).toBe('10 threads')

    // The stored 10 sits between 8 and 12; choosing 6 stores 6.
    await threads.click()
    // The list is read once it has opened; reading does not wait.
    await page.getByRole('option', { name: '32 threads', exact: true }).waitFor()
    const options = await page.getByRole('option').allTextContents()
    expect(options.slice(1)).toEqual([
      '2 threads',
      '4 threads',
      '6 threads',
      '8 threads',
      '10 threads',
      '12 threads',
      '16 threads',
      '24 threads',
      '32 threads',
    ])
    expect(options[0]).toMatch(/^Auto \(\d+ on this PC\)$/)
    await page.getByRole('option', { name: '6 threads', exact: true }).click()
    await poll(() => appSettings(session)).toEqual({
      multiThreaded: true,
      threads: 6,
      theme: 'system',
      keepRuns: 5,
      keepDays: 30,
    })
    await page.getByText('6 files are scanned, copied, verified or deleted at the same time.').waitFor()

    await page.getByRole('tab', { name: 'Appearance' }).click()
    await page.getByRole('radio', { name: 'Dark' }).click()
    await poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true)
    await poll(() => appSettings(session)).toEqual({
      multiThreaded: true,
      threads: 6,
      theme: 'dark',
      keepRuns: 5,
      keepDays: 30,
    })

    await page.reload()
    await page.getByRole('heading', { name: 'Vellamir' }).waitFor()
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true)
    const dialog = await openWithGear(session)
    // The section is remembered while the app runs; a reload is a new run.
    await dialog.getByRole('heading', { name: 'Settings / Sync' }).waitFor()
    await poll(() => page.getByRole('combobox', { name: 'Threads' }).textContent()).toBe('6 threads')
    await page.getByRole('tab', { name: 'Appearance' }).click()
    expect(await page.getByRole('radio', { name: 'Dark' }).getAttribute('aria-checked')).toBe('true')
    expect(appSettings(session)).toEqual({ multiThreaded: true, threads: 6, theme: 'dark', keepRuns: 5, keepDays: 30 })
  })

  it('turning multi-threading off stores it, disables the threads and promises one thread', async () => {
    const session = await open({ settings: { projects: [] } })
    const { page } = session
    await openWithGear(session)
    const threads = page.getByRole('combobox', { name: 'Threads' })
    await poll(() => threads.isEnabled()).toBe(true)
    await page.getByRole('switch', { name: 'Multi-threaded sync' }).click()
    await poll(() => appSettings(session)).toEqual({
      multiThreaded: false,
      threads: 'auto',
      theme: 'system',
      keepRuns: 5,
      keepDays: 30,
    })
    await poll(() => threads.isDisabled()).toBe(true)
    await page.getByText('Applies from the next scan or sync, which will use 1 thread.').waitFor()
  })

  it('a check without an update service says so and offers to try again', async () => {
    const session = await open()
    const { page } = session
    await startCheckEnded(session)
    await openWithGear(session)
    await page.getByRole('tab', { name: 'About' }).click()
    await page.getByRole('button', { name: 'Check for updates' }).click()
    await page.getByText("Couldn't check for updates. No update service is available.").waitFor()
    await page.getByRole('button', { name: 'Try again' }).waitFor()
  })

  it('opens the website and the repository in the browser', async () => {
    const session = await open()
    const { page, bridge } = session
    await openWithGear(session)
    await page.getByRole('tab', { name: 'About' }).click()
    await page.getByRole('button', { name: 'Open website' }).click()
    await page.getByRole('button', { name: 'View on GitHub' }).click()
    await poll(async () => ((await bridge.dialogLog()) as unknown as { opened: string[] }).opened).toEqual([
      'https://corvatek.de',
      'https://github.com/corvatek/vellamir',
    ])
  })
})

describe('updates from a loopback update server', { timeout: 120_000 }, () => {
  let keys: UpdateKeys
  let server: UpdateServer

  beforeAll(async () => {
    keys = makeUpdateKeys()
    server = await startUpdateServer()
  })

  afterAll(async () => {
    await server?.close()
    keys?.dispose()
  })

  // The bridge checks `server` with the test's key from the page's start.
  const withUpdates = (settings: Partial<UpdaterSettings> = {}): AppOptions => ({
    beforePage: (bridge) =>
      configureUpdater(bridge, { endpoint: server.endpoint, publicKey: keys.publicKey, ...settings }),
  })

  const checksAsked = () => server.requests.filter((url) => url.startsWith('/api/update/')).length

  async function aboutWithUpdate(session: AppSession, version: string) {
    const { page } = session
    // The toast comes 4 s after the list has loaded; a loaded machine may take longer.
    await page.getByText(`Update ${version} available`).waitFor({ timeout: 45_000 })
    await page.getByText("See what's new and install it from Settings.").waitFor()
    await page.getByRole('button', { name: 'View' }).click()
    const dialog = page.getByRole('dialog')
    await dialog.getByRole('heading', { name: 'Settings / About' }).waitFor()
    const panel = dialog.getByRole('region', { name: `Update to version ${version}` })
    await panel.waitFor()
    return { dialog, panel }
  }

  it("a signed update found at start: the toast's View, the panel, the download's progress, the install", async () => {
    server.offer(
      signedRelease(keys, '0.2.0', { notes: 'Faster scans.\nFewer surprises.', date: '2026-11-02T10:00:00Z' }),
      {
        pauseAfterBytes: 300_000,
      },
    )
    const session = await open(withUpdates())
    const { page, bridge } = session
    const { dialog, panel } = await aboutWithUpdate(session, '0.2.0')
    await dialog.getByText('Version 0.2.0 is available.').waitFor()
    expect(await panel.getByRole('region', { name: 'Release notes' }).textContent()).toBe(
      'Faster scans.\nFewer surprises.',
    )
    expect(await panel.textContent()).toContain('You have 0.1.0')
    expect(await axeViolations(page, '[role="dialog"]')).toEqual([])

    await panel.getByRole('button', { name: 'Download and install' }).click()
    // Part of the package has come; the server holds the rest back.
    await panel.getByText(/^Downloading… \d+% · [\d.]+ KB of 585\.9 KB$/).waitFor()
    const percent = Number(
      await panel.getByRole('progressbar', { name: 'Downloading the update' }).getAttribute('aria-valuenow'),
    )
    expect(percent).toBeGreaterThan(0)
    expect(percent).toBeLessThanOrEqual(50)
    expect(await panel.getByRole('button', { name: 'Downloading…' }).isDisabled()).toBe(true)
    expect(await dialog.getByRole('button', { name: 'Check for updates' }).isDisabled()).toBe(true)

    server.resumeDownload()
    await panel
      .getByText('Starting the installer. The app closes now and restarts when the update is installed.')
      .waitFor()
    await poll(async () => (await updaterReport(bridge)).installs).toEqual([{ version: '0.2.0', bytes: 600_000 }])
  })

  it('a tampered package is refused with the signature message and nothing is installed', async () => {
    server.offer(signedRelease(keys, '0.2.1', { tamper: true }))
    const session = await open(withUpdates())
    const { panel } = await aboutWithUpdate(session, '0.2.1')
    await panel.getByRole('button', { name: 'Download and install' }).click()
    await panel.getByText('The downloaded update failed the signature check and was not installed.').waitFor()
    await panel.getByRole('button', { name: 'Try again' }).waitFor()
    expect((await updaterReport(session.bridge)).installs).toEqual([])
    // Opened from the toast, which is gone: the focus goes to the gear.
    await session.page.keyboard.press('Escape')
    await poll(() => focusedName(session.page)).toBe('Settings')
  })

  it('a copy that cannot install says why when asked to download', async () => {
    server.offer(signedRelease(keys, '0.2.2'))
    const refusal = 'Updates can only be installed in a copy installed from the package.'
    const session = await open(withUpdates({ installRefusal: refusal }))
    const { panel } = await aboutWithUpdate(session, '0.2.2')
    await panel.getByRole('button', { name: 'Download and install' }).click()
    await panel.getByRole('alert').getByText(refusal).waitFor()
  })

  it('a manual check: up to date, then an update, then the server is gone', async () => {
    server.offer(null)
    // Signed before the page opens: signing blocks this process for a moment.
    const later = signedRelease(keys, '0.3.0')
    const asked = checksAsked()
    const session = await open(withUpdates())
    const { page } = session
    const dialog = await openWithGear(session)
    await page.getByRole('tab', { name: 'About' }).click()
    // The silent check at start has found nothing; from here on every check is the test's.
    await dialog.getByText("You're up to date.").waitFor({ timeout: 45_000 })
    expect(checksAsked() - asked).toBe(1)
    await dialog.getByRole('button', { name: 'Check for updates' }).click()
    await poll(() => checksAsked() - asked).toBe(2)
    await dialog.getByText("You're up to date.").waitFor()

    server.offer(later)
    await dialog.getByRole('button', { name: 'Check for updates' }).click()
    await dialog.getByText('Version 0.3.0 is available.').waitFor()
    await dialog.getByRole('region', { name: 'Update to version 0.3.0' }).waitFor()

    await configureUpdater(session.bridge, {
      endpoint: 'http://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}',
      publicKey: keys.publicKey,
    })
    await dialog.getByRole('button', { name: 'Check for updates' }).click()
    await dialog
      .getByText(
        "Couldn't check for updates. Couldn't reach the update server. Check your internet connection and try again.",
      )
      .waitFor()
    await dialog.getByRole('button', { name: 'Try again' }).waitFor()
    expect(await dialog.getByTestId('update-panel').count()).toBe(0)
  })
})
