// A batch's sync end to end: real folders made by the test, the real core
// behind the test bridge, the page in headless Chromium. The progress view
// with its chart, cancelling, the report with its errors, the last runs in
// settings.json, and the shut-down countdown against the bridge's stand-in
// (which never starts a program).
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { Page } from 'playwright-core'
import { afterEach, describe, expect, it } from 'vitest'
import type { ProjectRecord } from '../lib/records'
import { axeViolations } from './axe'
import { type AppSession, openAppsClosedAfterEach } from './bridge-harness'
import { movedFolder, unityProject } from './fixtures'
import { callScript } from './page-calls'
import { projectRecord } from './project-records'
import { controlsUnderToasts, focusedName } from './screen-checks'

const poll = <T>(read: () => T | Promise<T>, timeout = 30_000) => expect.poll(read, { timeout, interval: 100 })

const openApp = openAppsClosedAfterEach()

// A wait that fails names what it waited for, long before the test's deadline.
async function open(options: Parameters<typeof openApp>[0]): Promise<AppSession> {
  const session = await openApp(options)
  session.page.setDefaultTimeout(30_000)
  return session
}

let folders: string[] = []
afterEach(() => {
  for (const folder of folders) {
    // A folder a test locked must be writable again to be removed.
    chmodAll(folder)
    rmSync(folder, { recursive: true, force: true })
  }
  folders = []
})

function chmodAll(folder: string): void {
  if (!existsSync(folder)) return
  chmodSync(folder, 0o755)
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (entry.isDirectory()) chmodAll(path.join(folder, entry.name))
  }
}

function scratch(): string {
  const folder = mkdtempSync(path.join(tmpdir(), 'vellamir-e2e-sync-'))
  folders.push(folder)
  return folder
}

// Source files whose copy in the target is missing or of another size.
function filesNotMirrored(source: string, target: string, relative = ''): number {
  let count = 0
  for (const entry of readdirSync(path.join(source, relative), { withFileTypes: true })) {
    const name = path.join(relative, entry.name)
    if (entry.isDirectory()) count += filesNotMirrored(source, target, name)
    else {
      const copy = path.join(target, name)
      if (!existsSync(copy) || statSync(copy).size !== statSync(path.join(source, name)).size) count += 1
    }
  }
  return count
}

const project = projectRecord

function storedProjects(session: AppSession): ProjectRecord[] {
  return JSON.parse(readFileSync(session.bridge.settingsPath, 'utf8')).projects
}

const textFiles = (prefix: string, count: number) =>
  Object.fromEntries(Array.from({ length: count }, (_, i) => [`Assets/${prefix}${i}.txt`, `${prefix} ${i}\n`]))

async function syncAllNow(page: Page, count: number): Promise<void> {
  const button = page.getByRole('button', { name: `Sync all now (${count})` })
  await poll(() => button.isEnabled()).toBe(true)
  await button.click()
}

async function armShutdown(page: Page): Promise<void> {
  await page.getByRole('switch', { name: 'Shut down after' }).click()
  await poll(() => page.getByRole('switch', { name: 'Shut down after' }).getAttribute('aria-checked')).toBe('true')
}

const toast = (page: Page, text: string | RegExp) => page.locator('[data-sonner-toast]').filter({ hasText: text })

describe('a batch sync', () => {
  it('of two projects draws one border on the chart, reports both, and keeps their last runs in settings.json', async () => {
    const root = scratch()
    const a = unityProject(path.join(root, 'a'), textFiles('a', 20))
    const b = unityProject(path.join(root, 'b'), textFiles('b', 5))
    const settings = {
      projects: [
        project('pa', 'Alpha', a, path.join(root, 'a-copy')),
        project('pb', 'Beta', b, path.join(root, 'b-copy')),
      ],
    }
    const session = await open({ settings, initScript: callScript({ holdAnswer: { cmd: 'run_sync', nth: 2 } }) })
    const { page } = session

    await syncAllNow(page, 2)
    await page.getByRole('heading', { name: 'Syncing 2 projects' }).waitFor()
    // The second project has run (its answer is held): its first sample drew the border.
    await poll(() => page.locator('[data-slot="project-boundary"]').count()).toBe(1)
    await poll(() => page.getByRole('progressbar', { name: 'Sync progress' }).getAttribute('aria-valuenow')).not.toBe(
      '0',
    )
    expect(await page.getByRole('group', { name: 'Current project: Beta' }).count()).toBe(1)
    expect(await axeViolations(page, '[data-slot="syncing-screen"]')).toEqual([])

    await page.evaluate(() => window.__e2eReleaseAnswer!())
    await page.getByRole('heading', { name: '2 projects in sync' }).waitFor()
    await toast(page, '2 projects in sync').waitFor()
    expect(await controlsUnderToasts(page)).toEqual([])
    expect(await page.getByText('Every target now mirrors its source within the sync scope.').count()).toBe(1)
    expect(await axeViolations(page, '[data-slot="report-screen"]')).toEqual([])
    expect(readFileSync(path.join(root, 'a-copy', 'Assets', 'a7.txt'), 'utf8')).toBe('a 7\n')

    // 20 (or 5) assets and ProjectVersion.txt each.
    await poll(() =>
      storedProjects(session).map((p) => [p.id, p.lastRun?.outcome, p.lastRun?.filesWritten, p.lastRun?.errorCount]),
    ).toEqual([
      ['pa', 'success', 21, 0],
      ['pb', 'success', 6, 0],
    ])
    await page.getByRole('button', { name: 'Done' }).click()
    await page.reload()
    await page.getByText('21 files written').waitFor()
    await page.getByText('6 files written').waitFor()
  })

  it('says it writes everything to the drive while a slow drive flushes, with the elapsed time moving', async () => {
    const root = scratch()
    const source = unityProject(path.join(root, 'game'), textFiles('a', 3))
    const session = await open({ settings: { projects: [project('pg', 'Game', source, path.join(root, 'copy'))] } })
    // The drive stays slow until the screen has been seen and checked.
    await session.bridge.slowDrive(120_000)
    const { page } = session

    await syncAllNow(page, 1)
    const status = page.locator('[data-slot="sync-status"]')
    await status
      .filter({ hasText: 'Writing everything to the drive — safe to remove it when this finishes' })
      .waitFor({ timeout: 60_000 })
    const timeLeft = page.locator('[data-slot="figure"]').filter({ hasText: 'Time left' })
    const first = await timeLeft.innerText()
    expect(first).toMatch(/^Time left\s+Writing…\s+elapsed /)
    await poll(() => timeLeft.innerText()).not.toBe(first)
    expect(await axeViolations(page, '[data-slot="syncing-screen"]')).toEqual([])
    await status.filter({ hasText: 'Writing everything to the drive' }).waitFor()
    await session.bridge.slowDrive(0)
    await page.getByRole('heading', { name: 'Sync complete' }).waitFor()
    expect(filesNotMirrored(source, path.join(root, 'copy'))).toBe(0)
  })

  it("reports one duration, the core's, in the toast and in the report", async () => {
    const root = scratch()
    const source = unityProject(path.join(root, 'game'), textFiles('a', 3))
    const session = await open({ settings: { projects: [project('pg', 'Game', source, path.join(root, 'copy'))] } })
    const { page } = session

    await syncAllNow(page, 1)
    await page.getByRole('heading', { name: 'Sync complete' }).waitFor()
    const toastText = await toast(page, 'Sync complete').innerText()
    const inToast = /written, 0 items deleted in (.+)\.$/m.exec(toastText)?.[1]
    const rowText = await page.locator('[data-slot="report-row"]').innerText()
    const inRow = /4 written · 0 deleted · (.+)$/m.exec(rowText)?.[1]
    expect(inToast, toastText).toBeTruthy()
    expect(inToast).toBe(inRow)
    await poll(() => storedProjects(session)[0]?.lastRun?.durationMs ?? -1).not.toBe(-1)
  })

  it('that is cancelled is reported as partially synced, and the next scan plans the rest', async () => {
    const root = scratch()
    // Sparse files, made at once; only what is copied before the cancel is
    // ever written. Enough of them that the cancel lands mid-sync on a fast disk.
    const big = Object.fromEntries(
      Array.from({ length: 12 }, (_, i) => [`Assets/big${String(i).padStart(2, '0')}.bin`, 256 * 1024 * 1024]),
    )
    const source = unityProject(path.join(root, 'game'), big)
    const target = path.join(root, 'copy')
    // One thread: the files are copied one after another.
    const settings = { projects: [project('pg', 'Game', source, target)], appSettings: { multiThreaded: false } }
    const session = await open({ settings })
    const { page } = session

    await syncAllNow(page, 1)
    await page.getByRole('heading', { name: 'Syncing', exact: true }).waitFor()
    // Cancelled as soon as the core reports copying: the run has begun.
    await page.locator('[data-slot="sync-status"]').filter({ hasText: 'Copying…' }).waitFor({ timeout: 60_000 })
    await page.getByRole('button', { name: 'Cancel sync' }).click()
    const confirm = page.getByRole('alertdialog', { name: 'Cancel the sync?' })
    // "Keep syncing" gives the focus back to the button that asked.
    await confirm.getByRole('button', { name: 'Keep syncing' }).click()
    await poll(() => focusedName(page)).toBe('Cancel sync')
    await page.getByRole('button', { name: 'Cancel sync' }).click()
    await confirm.getByRole('button', { name: 'Cancel sync' }).click()

    await page.getByRole('heading', { name: 'Sync cancelled' }).waitFor({ timeout: 60_000 })
    await toast(page, 'Sync cancelled').waitFor()
    const row = page.locator('[data-slot="report-row"]')
    expect(await row.getAttribute('data-outcome')).toBe('cancelled')
    const copied = existsSync(path.join(target, 'Assets')) ? readdirSync(path.join(target, 'Assets')) : []
    const complete = copied.filter(
      (name) => name.endsWith('.bin') && statSync(path.join(target, 'Assets', name)).size === 256 * 1024 * 1024,
    )
    // The file the cancel interrupted left nothing half-written behind.
    expect(copied).toEqual(complete)
    expect(complete.length).toBeLessThan(12)
    await poll(() => storedProjects(session)[0].lastRun?.outcome).toBe('cancelled')

    await page.getByRole('button', { name: 'Scan again' }).click()
    await page.getByRole('heading', { name: 'Ready to sync' }).waitFor({ timeout: 60_000 })
    // The rest: the big files not yet copied, and whatever the cancel stopped
    // before it (ProjectSettings comes after Assets).
    const remaining = filesNotMirrored(source, target)
    expect(remaining).toBeGreaterThanOrEqual(12 - complete.length)
    await page.getByText(new RegExp(`to transfer in ${remaining} files?\\.`)).waitFor()
  })

  it('into a target it may not write lists every error in the report', async () => {
    const root = scratch()
    const source = unityProject(path.join(root, 'game'), {
      'Assets/ok.txt': 'fine\n',
      ...Object.fromEntries([1, 2, 3].map((n) => [`Assets/Locked/f${n}.txt`, `${n}\n`])),
    })
    const target = unityProject(path.join(root, 'copy'), {})
    mkdirSync(path.join(target, 'Assets', 'Locked'))
    chmodSync(path.join(target, 'Assets', 'Locked'), 0o555)
    const settings = { projects: [project('pg', 'Game', source, target)] }
    const session = await openWithoutFileRights({ settings })
    const { page } = session

    await syncAllNow(page, 1)
    await page.getByRole('heading', { name: 'Finished with 3 errors' }).waitFor({ timeout: 60_000 })
    await toast(page, 'Sync finished with 3 errors').waitFor()
    const entries = page.locator('[data-slot="error-entry"]')
    await poll(() => entries.count()).toBe(3)
    // The copying threads meet the errors in any order.
    const texts = (await entries.allTextContents()).map((t) => t.replace(/\s+/g, ' ')).sort()
    expect(texts).toEqual(
      [1, 2, 3].map((n) =>
        expect.stringMatching(new RegExp(`^Assets/Locked/f${n}\\.txt.*Permission denied \\(os error 13\\)`)),
      ),
    )
    expect(readFileSync(path.join(target, 'Assets', 'ok.txt'), 'utf8')).toBe('fine\n')
    expect(await axeViolations(page, '[data-slot="report-screen"]')).toEqual([])
    await poll(() => storedProjects(session)[0].lastRun).toMatchObject({
      outcome: 'partial',
      errorCount: 3,
      filesWritten: 1,
    })
  })
})

describe('moves', () => {
  it('lists a move whose old file changed after the scan as copied instead, and still mirrors the source', async () => {
    const root = scratch()
    const art = { 'Hero.png': 'hero png', 'Tree.png': 'tree png, taller' }
    const source = unityProject(path.join(root, 'game'))
    const target = unityProject(path.join(root, 'copy'))
    movedFolder(source, target, art, 'Assets/Art', 'Assets/Characters/Art')
    const { page } = await open({ settings: { projects: [project('pg', 'Game', source, target)] } })

    await page.getByRole('button', { name: 'Sync Game' }).click()
    await page.getByRole('group', { name: 'Moved 2 files · 24 B not copied again' }).waitFor()
    // Changed after the scan: the rename would bring the wrong content.
    writeFileSync(path.join(target, 'Assets/Art/Tree.png'), 'tree png, edited in the target')
    // The folder moves whole: no deletion to confirm.
    await page.getByRole('button', { name: 'Start sync', exact: true }).click()

    await page.getByRole('heading', { name: 'Sync complete' }).waitFor({ timeout: 60_000 })
    const list = page.locator('[data-slot="move-fallback-list"]')
    expect(await list.getByRole('heading', { level: 4 }).innerText()).toBe('1 move copied instead')
    expect((await list.locator('[data-slot="move-fallback-entry"]').allInnerTexts()).map((t) => t.split('\n'))).toEqual(
      [
        [
          'Assets/Characters/Art/Tree.png',
          'Copied again after its folder was moved from Assets/Art: the file changed since the scan',
        ],
      ],
    )
    // Written again over what the rename brought; the changed file is kept, not deleted.
    await page.getByText('1 written · 0 deleted · 1 moved · ', { exact: false }).waitFor()
    expect(filesNotMirrored(source, target)).toBe(0)
    expect(existsSync(path.join(target, 'Assets/Art'))).toBe(false)
    expect(await page.locator('[data-slot="error-list"]').count()).toBe(0)
    expect(await axeViolations(page, '[data-slot="report-screen"]')).toEqual([])
  })
})

describe('the shut-down after a batch', () => {
  const countdown = (page: Page) => page.getByRole('alertdialog', { name: /^Shutting down in \d+ s$/ })
  async function cleanRun(settingsExtra: object = {}) {
    const root = scratch()
    const source = unityProject(path.join(root, 'game'), textFiles('g', 3))
    const settings = { projects: [project('pg', 'Game', source, path.join(root, 'copy'))], ...settingsExtra }
    const session = await open({ settings })
    await armShutdown(session.page)
    await syncAllNow(session.page, 1)
    await countdown(session.page).waitFor({ timeout: 60_000 })
    // The report stands behind the countdown (hidden from assistive technology while it is open).
    await session.page
      .getByRole('heading', { name: 'Sync complete', includeHidden: true })
      .waitFor({ state: 'attached' })
    return { session, root, source }
  }
  const shutdowns = async (session: AppSession) => (await session.bridge.dialogLog()).shutdowns

  it('counts down after a clean run, and "Shut down now" reaches the stand-in exactly once', async () => {
    const { session } = await cleanRun()
    const { page } = session
    const dialog = countdown(page)
    await dialog.waitFor()
    await poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Cancel shutdown')
    expect(await axeViolations(page, '[data-slot="shutdown-dialog"]')).toEqual([])
    expect(await shutdowns(session)).toBe(0)

    await dialog.getByRole('button', { name: 'Shut down now' }).click()
    await toast(page, 'Shutting down…').waitFor()
    await poll(() => shutdowns(session)).toBe(1)
    expect(await dialog.count()).toBe(0)
    // Nothing else asks again, even past the countdown's tick.
    await page.waitForTimeout(1_000)
    expect(await shutdowns(session)).toBe(1)
  })

  it('is cancelled with Escape and never shuts down; the focus goes to the report', async () => {
    const { session } = await cleanRun()
    const { page } = session
    await countdown(page).waitFor()
    await page.keyboard.press('Escape')
    await toast(page, 'Shutdown cancelled').waitFor()
    await poll(() => focusedName(page)).toBe('Sync complete')
    expect(await countdown(page).count()).toBe(0)
    await page.waitForTimeout(1_000)
    expect(await shutdowns(session)).toBe(0)
  })

  it('never opens with "Shut down now" under the pointer that started the sync: a stray click there cancels', async () => {
    const root = scratch()
    const source = unityProject(path.join(root, 'game'), textFiles('g', 3))
    const target = unityProject(path.join(root, 'copy'), { 'Assets/Stale.txt': 'remove me\n' })
    const session = await open({ settings: { projects: [project('pg', 'Game', source, target)] } })
    const { page } = session
    await armShutdown(page)
    await page.getByRole('button', { name: 'Sync Game' }).click()
    await page.getByRole('heading', { name: 'Ready to sync' }).waitFor({ timeout: 60_000 })
    await page.locator('[data-slot="start-sync"]').click()
    const confirm = page.getByRole('button', { name: 'Delete & sync' })
    const box = (await confirm.boundingBox())!
    const pointer = { x: box.x + box.width / 2, y: box.y + box.height / 2 }
    // Where the mouse clicks, it stays.
    await confirm.click()
    await countdown(page).waitFor({ timeout: 60_000 })
    const danger = (await countdown(page).getByRole('button', { name: 'Shut down now' }).boundingBox())!
    const margin = 24
    const near =
      pointer.x > danger.x - margin &&
      pointer.x < danger.x + danger.width + margin &&
      pointer.y > danger.y - margin &&
      pointer.y < danger.y + danger.height + margin
    expect(near, `pointer ${JSON.stringify(pointer)}, button ${JSON.stringify(danger)}`).toBe(false)
    expect(await focusedName(page)).toBe('Cancel shutdown')

    await page.mouse.click(pointer.x, pointer.y)
    await toast(page, 'Shutdown cancelled').waitFor()
    await page.waitForTimeout(1_000)
    expect(await shutdowns(session)).toBe(0)
  })

  it('says so when the computer is still running a minute after an accepted request (760 × 620)', async () => {
    const root = scratch()
    const source = unityProject(path.join(root, 'game'), textFiles('g', 3))
    const settings = { projects: [project('pg', 'Game', source, path.join(root, 'copy'))] }
    const session = await open({ settings, fakeClock: true })
    const { page } = session
    await page.setViewportSize({ width: 760, height: 620 })
    await armShutdown(page)
    await syncAllNow(page, 1)
    await countdown(page).waitFor({ timeout: 60_000 })
    await toast(page, 'Sync complete').waitFor()
    expect(await controlsUnderToasts(page)).toEqual([])
    await countdown(page).getByRole('button', { name: 'Shut down now' }).click()
    const waiting = toast(page, 'Shutting down…')
    await waiting.waitFor()
    await poll(() => shutdowns(session)).toBe(1)
    expect(await controlsUnderToasts(page)).toEqual([])

    await session.context.clock.fastForward(61_000)
    const stalled = toast(page, "The computer hasn't shut down")
    await stalled.waitFor()
    await stalled.getByText('It was asked to a minute ago and is still running.', { exact: false }).waitFor()
    expect(await waiting.count()).toBe(0)
    // Nothing to click but its close button.
    expect(
      await stalled.getByRole('button').evaluateAll((all) => all.map((b) => b.getAttribute('aria-label'))),
    ).toEqual(['Close toast'])
    expect(await controlsUnderToasts(page)).toEqual([])
    expect(await shutdowns(session)).toBe(1)
  })

  it('reports a shut-down the system refused', async () => {
    const { session } = await cleanRun()
    const { page } = session
    await session.bridge.queueDialogs({ shutdown: [{ exitCode: 1, stderr: 'Access denied' }] })
    await countdown(page).getByRole('button', { name: 'Shut down now' }).click()
    await toast(page, "Couldn't shut down").waitFor()
    await toast(page, 'Shutdown failed (exit code: 1): Access denied').waitFor()
    expect(await shutdowns(session)).toBe(1)
  })

  it('is skipped when the only project cannot be scanned, whose last run is then a failure', async () => {
    const root = scratch()
    const source = unityProject(path.join(root, 'game'), textFiles('g', 3))
    // Its files can still be looked up (so it passes as a Unity project), but
    // the folder cannot be listed.
    chmodSync(source, 0o311)
    const session = await openWithoutFileRights({
      settings: { projects: [project('pg', 'Game', source, path.join(root, 'copy'))] },
    })
    const { page } = session
    await armShutdown(page)
    await syncAllNow(page, 1)

    await page.getByRole('heading', { name: 'Sync failed' }).waitFor({ timeout: 60_000 })
    await toast(page, 'Sync failed').waitFor()
    await toast(page, 'Shutdown skipped because the scan of \u201cGame\u201d failed.').waitFor()
    expect(await page.locator('[data-slot="report-row"]').getAttribute('data-outcome')).toBe('failed')
    await page.getByText(/Cannot read the source folder .*Permission denied/).waitFor()
    await poll(() => storedProjects(session)[0].lastRun).toMatchObject({
      outcome: 'failed',
      errorCount: 1,
      filesWritten: 0,
    })
    expect(await countdown(page).count()).toBe(0)
    expect(await shutdowns(session)).toBe(0)
  })
})

// The bridge without the right to write what it does not own (the tests
// run as root, which could otherwise write anywhere).
async function openWithoutFileRights(options: Parameters<typeof open>[0]): Promise<AppSession> {
  const real = process.env.VELLAMIR_TEST_BRIDGE!
  const folder = scratch()
  const wrapper = path.join(folder, 'bridge')
  const dropRights = process.getuid?.() === 0 ? 'setpriv --bounding-set=-dac_override,-dac_read_search --' : ''
  writeFileSync(wrapper, `#!/bin/sh\nexec ${dropRights} "${real}" "$@"\n`)
  chmodSync(wrapper, 0o755)
  process.env.VELLAMIR_TEST_BRIDGE = wrapper
  try {
    return await open(options)
  } finally {
    process.env.VELLAMIR_TEST_BRIDGE = real
  }
}
