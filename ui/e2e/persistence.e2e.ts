// The settings file end to end: a real settings.json in a temporary
// application-data folder, the real core's safeguard and key/value store
// behind the test bridge, and the page in headless Chromium.
import { chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { describe, expect, it } from 'vitest'
import type { ProjectRecord } from '../lib/records'
import { type AppSession, openAppsClosedAfterEach } from './bridge-harness'
import { callScript } from './page-calls'

// The page and the core answer within a second or two; a busy machine may take longer.
const poll = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 15_000, interval: 100 })

const open = openAppsClosedAfterEach()

async function loadedProjects(session: AppSession): Promise<ProjectRecord[]> {
  await poll(() => session.page.evaluate(() => window.__vellamirTestApp?.loaded() ?? false)).toBe(true)
  return session.page.evaluate(() => window.__vellamirTestApp!.projects())
}

async function addProject(session: AppSession, fields: Partial<ProjectRecord>): Promise<ProjectRecord> {
  return session.page.evaluate((f) => window.__vellamirTestApp!.addProject(f), fields)
}

function readSettings(session: AppSession): Record<string, unknown> {
  return JSON.parse(readFileSync(session.bridge.settingsPath, 'utf8'))
}

function keptCopies(session: AppSession): string[] {
  return readdirSync(session.bridge.appDataDir).filter((name) => /^settings\.json\.bak-\d+(-\d+)?$/.test(name))
}

// The start-up warning names the one kept copy, which holds the file as it
// was, and the app starts with no projects.
async function expectKeptAside(session: AppSession, content: string): Promise<void> {
  const { page, bridge } = session
  await page.getByText("The settings file couldn't be read").waitFor()
  const copies = keptCopies(session)
  expect(copies).toHaveLength(1)
  const kept = path.join(bridge.appDataDir, copies[0])
  await page.getByText(`It was kept as ${kept}. Starting with an empty project list.`).waitFor()
  expect(readFileSync(kept, 'utf8')).toBe(content)
  expect(await loadedProjects(session)).toEqual([])
}

// The store writes about 100 ms after the last change; this waits well past it.
const storeSettles = () => new Promise((resolve) => setTimeout(resolve, 600))

describe('a settings file that cannot be used as it is', () => {
  it('a damaged file is kept aside and the warning names the copy, until dismissed', async () => {
    const damaged = '{"projects": [ {"id": "a", '
    const session = await open({ settings: damaged })
    const { page, bridge } = session

    await expectKeptAside(session, damaged)
    await page.getByText('No projects yet').waitFor()

    // The new file is writable: a project added now is saved.
    const added = await addProject(session, { name: 'Fresh', source: '/work/Fresh' })
    await poll(() => existsSync(bridge.settingsPath) && readSettings(session).projects).toEqual([added])

    // Toasts go away after a few seconds; this one stays.
    await new Promise((resolve) => setTimeout(resolve, 5000))
    await page.getByText("The settings file couldn't be read").waitFor({ timeout: 100 })
    await page.getByRole('button', { name: /close/i }).first().click()
    await page.getByText("The settings file couldn't be read").waitFor({ state: 'detached' })
  })

  it('a projects value that is not a list is backed up, reported and replaced once changed', async () => {
    const original = JSON.stringify({ projects: { a: { name: 'x' } }, appSettings: { theme: 'light' } }, null, 2)
    const session = await open({ settings: original })
    const { bridge } = session

    await expectKeptAside(session, original)
    await storeSettles()
    expect(readFileSync(bridge.settingsPath, 'utf8')).toBe(original)

    const added = await addProject(session, { name: 'Game', source: '/work/Game' })
    await poll(() => readSettings(session).projects).toEqual([added])
    expect(readSettings(session).appSettings).toEqual({ theme: 'light' })
  })
})

describe('a legacy settings file', () => {
  it('is migrated once: one project, the legacy keys gone, the next start reads it unchanged', async () => {
    const legacy = {
      appSettings: { multiThreaded: false, threads: 4, theme: 'light' },
      source: '/work/Game',
      target: '/backup/Game',
      scope: { includeRootFiles: false, folders: ['Assets', ' assets ', 'Library', 'Packages'] },
    }
    const first = await open({ settings: legacy })
    const [project] = await loadedProjects(first)
    expect(project).toMatchObject({
      name: 'Game',
      source: '/work/Game',
      target: '/backup/Game',
      scope: { includeRootFiles: false, folders: ['Assets', 'Packages'] },
      targetAck: false,
      lastRun: null,
    })
    await first.page.getByTestId('project-row').getByText('Game', { exact: true }).waitFor()
    await poll(() => Object.keys(readSettings(first))).toEqual(['appSettings', 'projects'])
    expect(readSettings(first)).toEqual({ appSettings: legacy.appSettings, projects: [project] })
    const migrated = readFileSync(first.bridge.settingsPath, 'utf8')
    await first.close()

    const second = await open({ settings: migrated, initScript: callScript() })
    expect(await loadedProjects(second)).toEqual([project])
    await storeSettles()
    expect(readFileSync(second.bridge.settingsPath, 'utf8')).toBe(migrated)
    const calls: string[] = await second.page.evaluate(() => window.__e2eCalls!)
    expect(calls.filter((call) => /^store\.(set|delete|save)/.test(call))).toEqual([])
  }, 120_000) // two starts of the bridge and the browser
})

// Runs the bridge without the right to read files it does not own, so that
// a settings file with no permissions really cannot be read (the tests run
// as root, which could otherwise read anything).
function unreadableFileBridge(): { executable: string; cleanup(): void } {
  const real = process.env.VELLAMIR_TEST_BRIDGE!
  const folder = mkdtempSync(path.join(tmpdir(), 'vellamir-e2e-wrapper-'))
  const executable = path.join(folder, 'bridge')
  const dropRights = process.getuid?.() === 0 ? 'setpriv --bounding-set=-dac_override,-dac_read_search --' : ''
  writeFileSync(
    executable,
    `#!/bin/sh\nchmod 000 "$XDG_CONFIG_HOME/de.corvatek.vellamir/settings.json" || exit 1\nexec ${dropRights} "${real}" "$@"\n`,
  )
  chmodSync(executable, 0o755)
  return { executable, cleanup: () => rmSync(folder, { recursive: true, force: true }) }
}

describe('a settings file that fails to load', () => {
  const stored = JSON.stringify(
    { projects: [{ id: 'keep', name: 'Kept', source: '/a', target: '/b' }], appSettings: { theme: 'light' } },
    null,
    2,
  )

  it.each([
    {
      label: 'the file cannot be read at all',
      options: () => ({}),
      message:
        /^Couldn't check the settings file: Permission denied \(os error 13\) The settings file is left untouched/,
      unreadable: true,
    },
    {
      label: 'the file opened but its project list could not be read',
      options: () => ({ initScript: callScript({ fail: { 'store.get projects': 'The store answered nonsense.' } }) }),
      message:
        /^The store answered nonsense\. The settings file is left untouched: changes made now won't be saved\. Restart the app to try again\.$/,
      unreadable: false,
    },
  ])('$label: an error that stays, and the file is never written', async ({ options, message, unreadable }) => {
    const wrapper = unreadable ? unreadableFileBridge() : null
    const realBridge = process.env.VELLAMIR_TEST_BRIDGE
    if (wrapper) process.env.VELLAMIR_TEST_BRIDGE = wrapper.executable
    let session: AppSession
    try {
      session = await open({ settings: stored, ...options() })
    } finally {
      process.env.VELLAMIR_TEST_BRIDGE = realBridge
      wrapper?.cleanup()
    }
    const { page, bridge } = session

    await page.getByText("Couldn't load the saved projects").waitFor()
    await poll(() => page.locator('[data-sonner-toast] [data-description]').innerText()).toMatch(message)
    expect(session.console.some((line) => line.startsWith('warning: Could not load projects:'))).toBe(true)
    expect(await loadedProjects(session)).toEqual([])

    // Adding a project and changing a setting work on screen only.
    await addProject(session, { name: 'Added later', source: '/work/Later' })
    await page.getByTestId('project-row').getByText('Added later', { exact: true }).waitFor()
    await page.evaluate(async () => {
      const { services } = window.__vellamirTestApp!
      services.settingsStore.update({ theme: 'dark', threads: 8 })
      await services.persistence.flushSettingsFile()
    })
    await poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true)
    await storeSettles()
    if (unreadable) chmodSync(bridge.settingsPath, 0o600)
    expect(readFileSync(bridge.settingsPath, 'utf8')).toBe(stored)
    expect(keptCopies(session)).toEqual([])
    if (!unreadable) {
      const calls: string[] = await page.evaluate(() => window.__e2eCalls!)
      expect(calls).toContain('store.load')
      expect(calls.filter((call) => /^store\.(set|delete|save|clear)/.test(call))).toEqual([])
    }
  })
})

describe('the theme at start', () => {
  it('a hint of dark paints dark first; the stored light then wins and becomes the hint', async () => {
    // Notes the appearance of every frame from the very first one.
    const frames = `(() => {
      const seen = (window.__e2eFrames = []);
      const note = () => {
        const root = document.documentElement;
        const state = root ? (root.classList.contains('dark') ? 'dark' : 'light') + ' ' + getComputedStyle(root).colorScheme : 'none';
        if (seen[seen.length - 1] !== state) seen.push(state);
        if (seen.length < 50) requestAnimationFrame(note);
      };
      requestAnimationFrame(note);
    })()`
    const session = await open({
      settings: { projects: [], appSettings: { theme: 'light' } },
      themeHint: 'dark',
      colorScheme: 'light',
      initScript: callScript({ delayStoreMs: 300 }) + ';' + frames,
    })
    const { page } = session
    await poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(false)
    const seen: string[] = await page.evaluate(() => (window as unknown as { __e2eFrames: string[] }).__e2eFrames)
    expect(seen).toEqual(['dark dark', 'light light'])
    await poll(() => page.evaluate(() => localStorage.getItem('vellamir.theme'))).toBe('light')
  })
})
