// Batches end to end: real project folders made here, the real core's
// checks, scans and syncs behind the test bridge, and the page in headless
// Chromium. A script in the page records every command with its arguments
// and answer, and can hold chosen calls back until the test lets them go,
// so a test decides exactly when a scan runs.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { Locator, Page } from 'playwright-core'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { ProjectRecord } from '../lib/records'
import { axeViolations } from './axe'
import { type AppSession, openApp } from './bridge-harness'
import {
  type FileTable,
  UNITY_VERSION_FILE,
  movedFolder,
  unityProject as makeUnityProject,
  writeFiles,
} from './fixtures'
import { KEEP_FOLDER } from '../lib/folder-names'
import { callScript } from './page-calls'
import { projectRecord } from './project-records'
import { focusedName, inViewAndOnTop } from './screen-checks'

const poll = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 20_000, interval: 100 })
// Each case opens its own bridge and browser and scans real folders: a
// generous deadline for a busy machine.
const SLOW = { timeout: 180_000 }

let root: string
beforeAll(() => {
  root = mkdtempSync(path.join(tmpdir(), 'vellamir-e2e-batch-'))
})
afterAll(() => rmSync(root, { recursive: true, force: true }))

let sessions: AppSession[] = []
afterEach(async () => {
  for (const session of sessions) await session.close()
  sessions = []
})

let folderCount = 0

// A new folder holding the given files.
const folder = (files: FileTable, name = 'folder') => writeFiles(path.join(root, `${name}-${++folderCount}`), files)

// A Unity project with a few assets.
const unityProject = (assets: FileTable = { 'Assets/Hero.png': 'png', 'Assets/Hero.png.meta': 'meta' }) =>
  makeUnityProject(path.join(root, `unity-${++folderCount}`), assets)

// Every file below `dir`, relative, with its content; what syncs kept
// (`.vellamir` at the root) is no content of a target.
function tree(dir: string): Record<string, string> {
  const files: Record<string, string> = {}
  const walk = (at: string) => {
    for (const name of readdirSync(at)) {
      if (at === dir && name === KEEP_FOLDER) continue
      const full = path.join(at, name)
      if (statSync(full).isDirectory()) walk(full)
      else files[path.relative(dir, full)] = readFileSync(full, 'utf8')
    }
  }
  walk(dir)
  return files
}

const project = (id: string, name: string, source: string, target: string) =>
  projectRecord(id, name, source, target, { targetAck: true })

async function open(
  projects: ProjectRecord[],
  hold: string[] = [],
  theme: 'light' | 'dark' = 'light',
): Promise<AppSession> {
  const session = await openApp({ settings: { projects }, themeHint: theme, initScript: callScript({ hold }) })
  sessions.push(session)
  await session.page.getByRole('heading', { name: 'Projects' }).waitFor({ state: 'attached' })
  return session
}

const calls = (page: Page, cmd?: string) =>
  page.evaluate((name) => (window.__e2eLog ?? []).filter((c) => name === undefined || c.cmd === name), cmd)

const release = (page: Page, key: string) => page.evaluate((k) => window.__e2eRelease!(k), key)

const headline = (page: Page) => page.locator('[data-slot="review-headline"]')

const reviewRow = (page: Page, name: string) =>
  page.locator('[data-slot="review-row"]').filter({ has: page.getByRole('button', { name, exact: true }) })

describe('batch checks', SLOW, () => {
  it('skips both projects of a shared target with the conflict reason and scans nothing', async () => {
    const target = folder({}, 'shared-target')
    const { page } = await open([
      project('a', 'Alpha', unityProject(), target),
      project('b', 'Beta', unityProject(), target),
    ])
    await page.getByRole('button', { name: 'Scan all (2)' }).click()
    await poll(() => headline(page).textContent()).toBe('Nothing could be scanned')
    await page.getByText('Its target overlaps the target of “Beta” in this batch — run them separately').waitFor()
    await page.getByText('Its target overlaps the target of “Alpha” in this batch — run them separately').waitFor()
    expect(await calls(page, 'scan')).toEqual([])
    expect(await page.locator('[data-slot="start-sync"]').isDisabled()).toBe(true)
  })
})

describe('the review', SLOW, () => {
  it('asks before a sync that deletes, then mirrors the source', async () => {
    const source = unityProject({ 'Assets/Keep.txt': 'new content' })
    const target = folder(
      {
        'Assets/Keep.txt': 'old',
        'Assets/Stale.txt': 'remove me',
        ...UNITY_VERSION_FILE,
      },
      'target',
    )
    const session = await open([project('a', 'Game', source, target)])
    const { page } = session
    await page.getByRole('button', { name: 'Sync Game' }).click()
    await poll(() => headline(page).textContent()).toBe('Ready to sync')
    expect(await axeViolations(page)).toEqual([])

    const start = page.getByRole('button', { name: 'Start sync, including 1 deletion' })
    await start.click()
    const dialog = page.getByRole('alertdialog')
    await dialog.getByText('Delete files from the target?').waitFor()
    await dialog.getByText('Game: 1 file and 0 folders will be deleted from').waitFor()
    expect(await calls(page, 'run_sync')).toEqual([])
    await dialog.getByRole('button', { name: 'Cancel' }).click()
    expect(await calls(page, 'run_sync')).toEqual([])
    await poll(() => focusedName(page)).toBe('Start sync, including 1 deletion')

    await start.click()
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete & sync' }).click()
    await poll(async () => (await calls(page, 'run_sync')).filter((c) => c.ok !== undefined).length).toBe(1)
    expect(existsSync(path.join(target, 'Assets/Stale.txt'))).toBe(false)
    expect(tree(target)).toEqual(tree(source))
  })

  it('shows a folder moved in the source in its own tile and tab, then renames it in the target', async () => {
    const art = {
      'Hero.png': 'hero png',
      'Hero.png.meta': 'guid: 0a1b\n',
      'Tree.png': 'tree png, taller',
      'Tree.png.meta': 'guid: 2c3d4e\n',
    }
    const source = unityProject({})
    const target = folder(UNITY_VERSION_FILE, 'moved')
    movedFolder(source, target, art, 'Assets/Art', 'Assets/Characters/Art')
    const inode = statSync(path.join(target, 'Assets/Art/Tree.png')).ino
    const bytes = Object.values(art).reduce((sum, text) => sum + text.length, 0)

    const { page } = await open([project('a', 'Game', source, target)])
    await page.getByRole('button', { name: 'Sync Game' }).click()
    await poll(() => headline(page).textContent()).toBe('Ready to sync')
    const tile = page.getByRole('group', { name: `Moved 4 files · ${bytes} B not copied again` })
    expect(await tile.textContent()).toBe(`Moved 4 files · ${bytes} B not copied again`)
    await tile.focus()
    await poll(() => page.getByRole('tooltip').innerText()).toBe(
      'In the target at another place — will be renamed there, not copied again',
    )
    await page.keyboard.press('Escape')
    expect(await reviewRow(page, 'Game').locator('[data-slot="change-chip"][data-kind="move"]').innerText()).toBe('4')

    // The only project of the batch is open on its entries.
    const tab = page.getByRole('tab', { name: /^Moved\s*4$/ })
    await tab.focus()
    await page.keyboard.press('Enter')
    await poll(() => tab.getAttribute('aria-selected')).toBe('true')
    // Every file of the folder moved, so the folder moves whole: one row.
    const rows = page.getByRole('region', { name: 'Moved entries of Game' }).locator('[data-slot="entry-row"]')
    await poll(() => rows.count()).toBe(1)
    expect(await rows.first().locator('[data-slot="relative-path"]').allTextContents()).toEqual([
      'Assets/Art/',
      'Assets/Characters/Art/',
    ])
    // The old place filters as well as the new one.
    const filter = page.getByRole('searchbox', { name: 'Filter files by path' })
    for (const [text, shown] of [
      ['assets/art', 1],
      ['characters/art', 1],
      ['assets/tree', 0],
    ] as const) {
      await filter.fill(text)
      await poll(() => rows.count()).toBe(shown)
    }
    await filter.fill('')
    expect(await axeViolations(page)).toEqual([])

    // A folder that moved is no deletion: nothing to confirm.
    await page.getByRole('button', { name: 'Start sync', exact: true }).click()
    await page.getByRole('heading', { name: 'Sync complete' }).waitFor()
    expect(tree(target)).toEqual(tree(source))
    // Renamed, not written again.
    expect(statSync(path.join(target, 'Assets/Characters/Art/Tree.png')).ino).toBe(inode)
    const report = page.locator('[data-slot="report-row"]')
    expect(await report.getByText(' · 4 moved · ', { exact: false }).count()).toBe(1)
    const moved = page
      .locator('[data-slot="report-details"] [data-slot="figure-grid"] > div')
      .filter({ hasText: 'Moved' })
    expect(await lines(moved)).toEqual(['Moved', '4'])
    expect(await page.locator('[data-slot="move-fallback-list"]').count()).toBe(0)
    expect(await axeViolations(page, '[data-slot="report-screen"]')).toEqual([])
  })

  it('shows what finished when the second of three scans is cancelled', async () => {
    const projects = ['One', 'Two', 'Three'].map((name, i) =>
      project(`p${i}`, name, unityProject(), folder({}, 'target')),
    )
    const { page } = await open(projects, ['scan#2'])
    await page.getByRole('button', { name: 'Scan all (3)' }).click()
    await page.locator('[data-slot="scan-card"]').getByText('Project 2 of 3 · Two').waitFor()
    expect(await axeViolations(page)).toEqual([])
    await page.getByRole('button', { name: 'Cancel' }).click()
    await poll(async () => (await calls(page, 'cancel_operation')).map((c) => c.args.opId)).toEqual([2])
    await release(page, 'scan#2')
    await poll(() => headline(page).textContent()).toBe('Ready to sync 1 of 3 projects')
    await page.getByText('Scan cancelled').waitFor()
    for (const name of ['Two', 'Three']) await reviewRow(page, name).getByText('Cancelled').waitFor()
    expect((await calls(page, 'scan')).map((c) => c.args.opId)).toEqual([1, 2])
  })

  it('discards every plan in one call when closed, so none can run afterwards (dark theme)', async () => {
    const projects = ['One', 'Two'].map((name, i) => project(`p${i}`, name, unityProject(), folder({}, 'target')))
    const session = await open(projects, [], 'dark')
    const { page } = session
    await page.getByRole('button', { name: 'Scan all (2)' }).click()
    await poll(() => headline(page).textContent()).toBe('Ready to sync both projects')
    await page.getByRole('button', { name: 'One', exact: true }).click()
    await page.locator('[data-slot="entries-footer"]').waitFor()
    expect(await axeViolations(page)).toEqual([])
    const planIds = (await calls(page, 'scan')).map((c) => (c.ok as { planId: number }).planId)
    expect(planIds).toHaveLength(2)
    await page.getByRole('button', { name: 'Back' }).click()
    await page.getByRole('heading', { name: 'Projects' }).waitFor({ state: 'attached' })
    await poll(async () => (await calls(page, 'discard_plans')).map((c) => c.args.planIds)).toEqual([planIds])
    for (const planId of planIds) {
      await expect(session.bridge.call('run_sync', { planId, opId: 1000 + planId, threads: null })).rejects.toThrow(
        'This scan result is no longer valid. Please scan again.',
      )
    }
  })
})

describe('checking and scanning screens', SLOW, () => {
  it('pass the accessibility check', async () => {
    const { page } = await open(
      [project('a', 'Game', unityProject(), folder({}, 'target'))],
      ['inspect_project', 'scan'],
    )
    await page.getByRole('button', { name: 'Scan all (1)' }).click()
    await page.getByText('Checking projects…').waitFor()
    expect(await axeViolations(page)).toEqual([])
    // The switch's card on its amber tint, here and on the next screens.
    await page.getByRole('switch', { name: 'Shut down after sync' }).click()
    await poll(() => page.getByRole('switch', { name: 'Shut down after sync' }).getAttribute('aria-checked')).toBe(
      'true',
    )
    expect(await axeViolations(page)).toEqual([])
    await release(page, 'inspect_project')
    await page.locator('[data-slot="scan-card"]').waitFor()
    expect(await axeViolations(page)).toEqual([])
    await release(page, 'scan')
    await poll(() => headline(page).textContent()).toBe('Ready to sync')
    expect(await axeViolations(page)).toEqual([])
  })
})

describe("the review's actions", SLOW, () => {
  it('stay in view below a long review at every width, the body scrolled to either end', async () => {
    const projects = ['One', 'Two', 'Three', 'Four'].map((name, i) =>
      project(`p${i}`, name, unityProject(), folder({ 'Assets/Old.txt': 'old' }, 'target')),
    )
    const { page } = await open(projects)
    await page.getByRole('button', { name: 'Scan all (4)' }).click()
    await poll(() => headline(page).textContent()).toBe('Ready to sync all 4 projects')
    await page.getByRole('button', { name: 'One', exact: true }).click()
    await page.locator('[data-slot="entries-footer"]').waitFor()
    const body = page.locator('#main-body')
    for (const [width, height] of [
      [980, 760],
      [760, 620],
      [600, 760],
    ]) {
      await page.setViewportSize({ width, height })
      for (const end of ['top', 'bottom']) {
        await body.evaluate((el, end) => (el.scrollTop = end === 'top' ? 0 : el.scrollHeight), end)
        for (const name of ['Back', 'Rescan', 'Start sync, including 4 deletions']) {
          const button = page.getByRole('button', { name, exact: true })
          expect(await inViewAndOnTop(button), `${name} at ${width} × ${height}, body at the ${end}`).toBe(true)
        }
      }
    }
    // The body is taller than its window: the actions are not simply at its end.
    expect(await body.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true)
  })
})

describe("the review's counts", SLOW, () => {
  it('say what they count, files, folders or rows, and agree from the tiles to the entries list', async () => {
    const source = unityProject({ 'Assets/Keep.txt': 'keep' })
    const target = folder(
      {
        ...UNITY_VERSION_FILE,
        'Assets/Keep.txt': 'keep',
        'Assets/Stale.txt': 'stale',
        'Assets/Old/a.txt': 'a',
        'Assets/Old/b.txt': 'b',
        'Assets/Old/Deep/c.txt': 'c',
      },
      'counted',
    )
    const { page } = await open([project('a', 'Game', source, target)])
    await page.getByRole('button', { name: 'Sync Game' }).click()
    await poll(() => headline(page).textContent()).toBe('Ready to sync')
    // 2 files and the folder Old with 3 files and 1 folder below it.
    expect(await page.locator('[data-slot="transfer-line"]').innerText()).toMatch(/, 6 items to delete\.$/)
    const tile = page.locator('[data-slot="count-tile"][data-kind="delete"]')
    expect(await lines(tile)).toEqual(['Delete', '6 items', '4 files and 2 folders', '8 B'])
    const chip = reviewRow(page, 'Game').locator('[data-slot="change-chip"][data-kind="delete"]')
    expect(await chip.innerText()).toBe('6')
    await chip.hover()
    await poll(() => page.getByRole('tooltip').innerText()).toBe(
      'Delete: 6 items (4 files and 2 folders). Not in source — will be removed from target',
    )
    await page.mouse.move(0, 0)

    // The only project of the batch is open on its entries.
    const tab = page.getByRole('tab', { name: /^Delete\s*6$/ })
    await tab.click()
    await poll(() => lines(page.locator('[data-slot="entries-footer"]'))).toEqual([
      'Showing 2 of 2 rows',
      'Deleted folders are listed once; the 6 items to delete (4 files and 2 folders) include their contents.',
    ])
    expect(await axeViolations(page)).toEqual([])
  })
})

describe('a batch started "now"', SLOW, () => {
  it('syncs without a review and the target mirrors the source', async () => {
    const source = unityProject({ 'Assets/A.txt': 'a', 'Assets/Deep/B.txt': 'b', 'Packages/manifest.json': '{}' })
    const target = folder({ 'Assets/Old.txt': 'old' }, 'target')
    const { page } = await open([project('a', 'Game', source, target)])
    await page.getByRole('button', { name: 'Sync all now (1)' }).click()
    await poll(async () => (await calls(page, 'run_sync')).filter((c) => c.ok !== undefined).length).toBe(1)
    expect(await headline(page).count()).toBe(0)
    expect(tree(target)).toEqual(tree(source))
  })
})

// A backup of a Unity project with `count` scripts in its Assets folder.
function fullTarget(count: number): string {
  const files: Record<string, string> = { ...UNITY_VERSION_FILE }
  for (let i = 0; i < count; i++) files[`Assets/Scripts/Player${i}.cs`] = `class Player${i} {}`
  return folder(files, 'backup')
}

const startSync = (page: Page) => page.locator('[data-slot="start-sync"]')

// The lines of text an element shows.
const lines = async (element: Locator) => (await element.innerText()).split(/\n+/)

describe('a plan that would empty its target', SLOW, () => {
  it('is named in the review, cannot start until ticked, and leaves the target untouched on the way back', async () => {
    // Still a Unity project to the checks, but nothing in it to mirror.
    const source = folder({}, 'empty-source')
    mkdirSync(path.join(source, 'Assets'))
    mkdirSync(path.join(source, 'ProjectSettings'))
    const target = fullTarget(11)
    const before = tree(target)
    const { page } = await open([project('a', 'Game', source, target)])
    await page.getByRole('button', { name: 'Sync Game' }).click()
    await poll(() => headline(page).textContent()).toBe('Ready to sync')
    const notice = reviewRow(page, 'Game').locator('[data-slot="mass-deletion-notice"]')
    expect(await lines(notice)).toEqual([
      'This sync would delete 12 files of the 12 in the target',
      'The source has no files in the sync scope. Is the source folder empty or not mounted?',
    ])

    await startSync(page).click()
    const dialog = page.getByRole('alertdialog')
    const tick = dialog.getByRole('checkbox', { name: 'I understand that 12 files will be deleted from the target' })
    await tick.waitFor()
    const confirm = dialog.getByRole('button', { name: 'Delete & sync' })
    expect(await confirm.isDisabled()).toBe(true)
    expect(await axeViolations(page)).toEqual([])
    await dialog.getByRole('button', { name: 'Cancel' }).click()
    await page.getByRole('button', { name: 'Back' }).click()
    await page.getByRole('heading', { name: 'Projects' }).waitFor({ state: 'attached' })
    await poll(async () => (await calls(page, 'discard_plans')).length).toBe(1)
    expect(await calls(page, 'run_sync')).toEqual([])
    expect(tree(target)).toEqual(before)

    // Said in plain words, the sync runs and the target mirrors the empty source.
    await page.getByRole('button', { name: 'Sync Game' }).click()
    await poll(() => headline(page).textContent()).toBe('Ready to sync')
    await startSync(page).click()
    await tick.click()
    await confirm.click()
    await poll(async () => (await calls(page, 'run_sync')).filter((c) => c.ok !== undefined).length).toBe(1)
    expect(tree(target)).toEqual({})
  })

  it('cannot even start when the source lost its Assets folder: the checks name it, the target stays', async () => {
    const source = folder({ ...UNITY_VERSION_FILE }, 'lost-assets')
    const target = fullTarget(20)
    const before = tree(target)
    const { page } = await open([project('a', 'Game', source, target)])
    await page.getByText('Source is not a Unity project', { exact: false }).first().waitFor({ state: 'attached' })
    await page.getByRole('button', { name: 'Sync all now (0 of 1)' }).waitFor()
    expect(await page.getByRole('button', { name: 'Sync all now (0 of 1)' }).isDisabled()).toBe(true)
    expect(await page.getByRole('button', { name: 'Scan all (0 of 1)' }).isDisabled()).toBe(true)
    expect(await calls(page, 'scan')).toEqual([])
    expect(tree(target)).toEqual(before)
  })

  it('stops a batch started "now" at the review, beside the assets that lost their .meta files (dark theme)', async () => {
    // The wrong project picked as the source: most of the backup would go.
    const source = unityProject({
      'Assets/Hero.png': 'png',
      'Assets/Maps/Level1.unity': 'map',
      'Assets/Gone.cs.meta': 'meta',
    })
    const target = fullTarget(60)
    const before = tree(target)
    const { page } = await open([project('a', 'Game', source, target)], [], 'dark')
    await page.getByRole('button', { name: 'Sync all now (1)' }).click()
    await poll(() => headline(page).textContent()).toBe('Ready to sync')
    await page.getByText('Sync held for review').waitFor()
    const row = reviewRow(page, 'Game')
    expect(await lines(row.locator('[data-slot="mass-deletion-notice"]'))).toEqual([
      'This sync would delete 60 files of the 61 in the target',
      'That is more than half of the target. Is this the right source folder?',
    ])
    const panel = row.locator('[data-slot="meta-check-panel"]')
    await panel.getByText('Unity will give these assets new identities; references to them will break').waitFor()
    await panel.getByText('3 assets without a .meta file · 1 .meta file without an asset').waitFor()
    await panel.getByRole('button', { name: 'Show the paths' }).click()
    expect(await panel.getByRole('listitem').allInnerTexts()).toEqual([
      'Assets/Hero.png',
      'Assets/Maps',
      'Assets/Maps/Level1.unity',
      'Assets/Gone.cs.meta',
    ])
    expect(await axeViolations(page)).toEqual([])
    expect(await calls(page, 'run_sync')).toEqual([])
    expect(tree(target)).toEqual(before)
  })

  it('holds a batch started "now" when the source kept its Assets folder but lost every file in it', async () => {
    // Still a Unity project with settings and packages; its Assets folder
    // and a subfolder are there, empty.
    const source = folder(
      {
        ...UNITY_VERSION_FILE,
        'ProjectSettings/TagManager.asset': 'tags',
        'Packages/manifest.json': '{}',
      },
      'emptied-assets',
    )
    mkdirSync(path.join(source, 'Assets', 'Scripts'), { recursive: true })
    const target = fullTarget(5)
    writeFileSync(path.join(target, 'ProjectSettings', 'TagManager.asset'), 'tags')
    mkdirSync(path.join(target, 'Packages'))
    writeFileSync(path.join(target, 'Packages', 'manifest.json'), '{}')
    const before = tree(target)
    const { page } = await open([project('a', 'Game', source, target)])
    await page.getByRole('button', { name: 'Sync all now (1)' }).click()
    await poll(() => headline(page).textContent()).toBe('Ready to sync')
    await page.getByText('Sync held for review').waitFor()
    expect(await lines(reviewRow(page, 'Game').locator('[data-slot="mass-deletion-notice"]'))).toEqual([
      'This sync would delete 5 files of the 8 in the target',
      'The source has no files in the “Assets” folder. Is this the right source folder?',
    ])
    await startSync(page).click()
    const dialog = page.getByRole('alertdialog')
    await dialog.getByRole('checkbox', { name: 'I understand that 5 files will be deleted from the target' }).waitFor()
    expect(await dialog.getByRole('button', { name: 'Delete & sync' }).isDisabled()).toBe(true)
    expect(await axeViolations(page)).toEqual([])
    expect(await calls(page, 'run_sync')).toEqual([])
    expect(tree(target)).toEqual(before)
  })
})
