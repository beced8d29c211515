// The projects screen and the project editor end to end: real folders made
// here, the real core's inspections, the test bridge's scripted folder
// picker, and settings.json in a temporary application-data folder.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { Locator, Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { ProjectRecord } from '../lib/records'
import { axeViolations } from './axe'
import { type AppOptions, type AppSession, openAppsClosedAfterEach } from './bridge-harness'
import { callScript } from './page-calls'
import { controlsUnderToasts, focusedName } from './screen-checks'

const poll = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 15_000, interval: 100 })

let root: string
// A Unity project, an empty folder and a folder holding something else.
const folders = { game: '', empty: '', plain: '', other: '' }

beforeAll(() => {
  root = mkdtempSync(path.join(tmpdir(), 'vellamir-e2e-projects-'))
  const make = (rel: string, content?: string) => {
    const full = path.join(root, rel)
    mkdirSync(content === undefined ? full : path.dirname(full), { recursive: true })
    if (content !== undefined) writeFileSync(full, content)
    return full
  }
  make('Game/Assets/Art')
  make('Game/Packages')
  make('Game/Library')
  make('Game/Docs')
  // Names a folder may have on disk but not in a scope: the scan refuses them.
  make('Game/Foo:Bar')
  make('Game/What?')
  make(
    'Game/ProjectSettings/ProjectVersion.txt',
    'm_EditorVersion: 2022.3.10f1\nm_EditorVersionWithRevision: 2022.3.10f1 (abc)\n',
  )
  folders.game = path.join(root, 'Game')
  folders.empty = make('Empty')
  folders.plain = path.dirname(make('Plain/notes.txt', 'keep me'))
  folders.other = make('Other')
})

afterAll(() => rmSync(root, { recursive: true, force: true }))

const openApp = openAppsClosedAfterEach()

async function open(options: AppOptions = {}): Promise<AppSession> {
  const session = await openApp(options)
  await poll(() => session.page.evaluate(() => window.__vellamirTestApp?.loaded() ?? false)).toBe(true)
  return session
}

const project = (fields: Partial<ProjectRecord>): ProjectRecord => ({
  id: 'p',
  name: '',
  source: null,
  target: null,
  scope: { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] },
  targetAck: false,
  lastRun: null,
  ...fields,
})

function row(page: Page, name: string): Locator {
  return page.getByTestId('project-row').filter({ has: page.getByRole('button', { name, exact: true }) })
}

const rowNames = (page: Page) =>
  page
    .getByTestId('project-row')
    .evaluateAll((rows) => rows.map((r) => r.querySelector('[data-slot=project-name]')!.textContent))

const savedProjects = (session: AppSession): ProjectRecord[] =>
  JSON.parse(readFileSync(session.bridge.settingsPath, 'utf8')).projects

const editor = (page: Page) => page.getByTestId('project-editor')

async function pick(session: AppSession, role: 'source' | 'target', folder: string | null) {
  await session.bridge.queueDialogs({ pickFolder: [folder] })
  await editor(session.page)
    .getByRole('button', { name: `Browse for ${role} folder` })
    .click()
}

async function badges(target: Locator): Promise<string[]> {
  return target.locator('[data-slot=folder-badge]').allInnerTexts()
}

// No serious or critical accessibility violation on the page as it is.
async function expectAccessible(page: Page, what: string) {
  expect(await axeViolations(page), what).toEqual([])
}

// Each test walks through several dialogs; a loaded machine needs time.
const LONG = 180_000

describe('adding, confirming, duplicating and deleting projects', () => {
  it(
    'adds a project through the folder picker, the badges settle, and the target is confirmed',
    { timeout: LONG },
    async () => {
      const session = await open()
      const { page } = session
      await expectAccessible(page, 'empty state')

      // Add: the name follows the chosen source; the badges settle.
      await page.getByRole('button', { name: 'Add your first project' }).click()
      await editor(page).getByRole('heading', { name: 'Add project' }).waitFor()
      await pick(session, 'source', folders.game)
      await poll(() => badges(editor(page).getByTestId('source-card'))).toEqual(['Unity 2022.3.10f1'])
      await expect(editor(page).getByLabel('Name').inputValue()).resolves.toBe('Game')
      await pick(session, 'target', folders.plain)
      await poll(() => badges(editor(page).getByTestId('target-card'))).toEqual(['Not a Unity project'])
      await editor(page).getByText("This folder isn't empty and isn't a Unity project.", { exact: false }).waitFor()
      await expect(editor(page).getByTestId('editor-issue-note').innerText()).resolves.toBe(
        "Confirm the target folder warning. You can save it, but it can't be synced until fixed.",
      )
      // Only the source's usable top-level folders not yet in the scope: not
      // Library, nor Foo:Bar and What?, which the scan would refuse.
      await editor(page).getByRole('button', { name: 'Add folder' }).click()
      await expect(
        page.getByRole('dialog', { name: 'Top-level folders in source' }).getByRole('button').allInnerTexts(),
      ).resolves.toEqual(['Docs'])
      await page.keyboard.press('Escape')
      await expectAccessible(page, 'editor')
      // Dismissing the picker changes nothing; it starts at the current folder.
      await pick(session, 'source', null)
      const picks = async () =>
        (
          (await session.bridge.dialogLog()) as unknown as {
            folderPicks: Array<{ title: string; defaultPath: string }>
          }
        ).folderPicks
      await poll(picks).toEqual([
        { title: 'Choose the source Unity project', defaultPath: '' },
        { title: 'Choose the target folder', defaultPath: '' },
        { title: 'Choose the source Unity project', defaultPath: folders.game },
      ])
      await expect(editor(page).getByLabel('Name').inputValue()).resolves.toBe('Game')
      await editor(page).getByRole('button', { name: 'Add project' }).click()
      await editor(page).waitFor({ state: 'detached' })
      await page.getByText('Project added').waitFor()
      expect(await controlsUnderToasts(page)).toEqual([])

      const game = row(page, 'Game')
      await poll(() => badges(game)).toEqual(['Source: Unity 2022.3.10f1', 'Target: Not Unity — unconfirmed'])
      await game.getByText('Needs attention', { exact: true }).waitFor()
      await expect(game.getByRole('button', { name: 'Sync Game' }).getAttribute('aria-disabled')).resolves.toBe('true')

      // Confirm the target in the editor: the project is ready.
      await game.getByRole('button', { name: 'Edit Game' }).click()
      await editor(page).getByLabel('I understand — use this folder as the target anyway.').click()
      await expect(editor(page).getByTestId('editor-issue-note').innerText()).resolves.toBe('')
      await editor(page).getByRole('button', { name: 'Save' }).click()
      await editor(page).waitFor({ state: 'detached' })
      await poll(() => badges(game)).toEqual(['Source: Unity 2022.3.10f1', 'Target: Not a Unity project'])
      await expect(game.getByText('Needs attention', { exact: true }).count()).resolves.toBe(0)
      await expect(game.getByRole('button', { name: 'Sync Game' }).getAttribute('aria-disabled')).resolves.toBeNull()
      await poll(() => savedProjects(session)).toMatchObject([
        { name: 'Game', source: folders.game, target: folders.plain, targetAck: true },
      ])
      expect(session.pageErrors).toEqual([])
    },
  )

  it(
    'duplicates twice, deletes with confirmation, and the file and a reload agree with the screen',
    { timeout: LONG },
    async () => {
      const session = await open({
        settings: {
          projects: [project({ id: 'g', name: 'Game', source: folders.game, target: folders.plain, targetAck: true })],
        },
      })
      const { page } = session
      const game = row(page, 'Game')
      await poll(() => badges(game)).toEqual(['Source: Unity 2022.3.10f1', 'Target: Not a Unity project'])

      // Duplicate twice: no target, the next free name, right after the original.
      for (const [copyName, target] of [
        ['Game (copy)', folders.empty],
        ['Game (copy 2)', folders.other],
      ]) {
        await game.getByRole('button', { name: 'More actions for Game' }).click()
        await page.getByRole('menuitem', { name: 'Duplicate' }).click()
        await expect(editor(page).getByLabel('Name').inputValue()).resolves.toBe(copyName)
        await expect(editor(page).getByTestId('target-card').getByText('No folder selected').count()).resolves.toBe(1)
        await pick(session, 'target', target)
        await poll(() => badges(editor(page).getByTestId('target-card'))).toEqual(['Empty folder'])
        await editor(page).getByRole('button', { name: 'Add project' }).click()
        await editor(page).waitFor({ state: 'detached' })
      }
      await poll(() => rowNames(page)).toEqual(['Game', 'Game (copy 2)', 'Game (copy)'])
      await expectAccessible(page, 'list')

      // Delete with confirmation; nothing on disk is touched.
      await row(page, 'Game (copy)').getByRole('button', { name: 'More actions for Game (copy)' }).click()
      await page.getByRole('menuitem', { name: 'Delete…' }).click()
      const confirm = page.getByRole('alertdialog', { name: 'Delete “Game (copy)”?' })
      await confirm.getByText('The project is removed from the list. No files are deleted', { exact: false }).waitFor()
      await confirm.getByRole('button', { name: 'Delete project' }).click()
      await page.getByText('Project deleted').waitFor()
      await poll(() => rowNames(page)).toEqual(['Game', 'Game (copy 2)'])
      expect(readFileSync(path.join(folders.plain, 'notes.txt'), 'utf8')).toBe('keep me')

      // What is on screen is what the file holds, also after a reload.
      const onScreen = await page.evaluate(() => window.__vellamirTestApp!.projects())
      await poll(() => savedProjects(session)).toEqual(onScreen)
      expect(savedProjects(session)).toMatchObject([
        { name: 'Game', source: folders.game, target: folders.plain, targetAck: true },
        { name: 'Game (copy 2)', source: folders.game, target: folders.other, targetAck: false },
      ])
      await page.reload()
      await poll(() => rowNames(page)).toEqual(['Game', 'Game (copy 2)'])
      await expect(page.evaluate(() => window.__vellamirTestApp!.projects())).resolves.toEqual(onScreen)
      expect(session.pageErrors).toEqual([])
    },
  )
})

describe('the editor', () => {
  it('asks before discarding edits; unchanged, it closes at once', async () => {
    const session = await open({
      settings: { projects: [project({ id: 'a', name: 'Alpha', source: folders.game, target: folders.empty })] },
    })
    const { page } = session
    await row(page, 'Alpha').getByRole('button', { name: 'Edit Alpha' }).click()
    await page.keyboard.press('Escape')
    await editor(page).waitFor({ state: 'detached' })

    await row(page, 'Alpha').getByRole('button', { name: 'Edit Alpha' }).click()
    await editor(page).getByLabel('Name').fill('Beta')
    await page.mouse.click(5, 400)
    await expect(editor(page).count()).resolves.toBe(1)
    await page.keyboard.press('Escape')
    const discard = page.getByRole('alertdialog', { name: 'Discard changes?' })
    await discard.getByText("Your edits to this project haven't been saved.").waitFor()
    await discard.getByRole('button', { name: 'Keep editing' }).click()
    await expect(editor(page).getByLabel('Name').inputValue()).resolves.toBe('Beta')
    // Undoing every edit counts as unchanged.
    await editor(page).getByLabel('Name').fill('Alpha')
    await editor(page).getByRole('button', { name: 'Cancel' }).click()
    await editor(page).waitFor({ state: 'detached' })
  })

  it('never offers or saves a scope folder that the scan refuses', { timeout: LONG }, async () => {
    const scope = { includeRootFiles: true, folders: ['Assets', 'Foo:Bar', 'What?'] }
    const session = await open({
      settings: { projects: [project({ id: 'a', name: 'Alpha', source: folders.game, target: folders.empty, scope })] },
    })
    const { page } = session
    await row(page, 'Alpha').getByRole('button', { name: 'Edit Alpha' }).click()
    await expect(editor(page).getByTestId('scope-folder').allInnerTexts()).resolves.toEqual(['Assets'])
    await poll(() => badges(editor(page).getByTestId('source-card'))).toEqual(['Unity 2022.3.10f1'])
    await editor(page).getByRole('button', { name: 'Add folder' }).click()
    await expect(
      page.getByRole('dialog', { name: 'Top-level folders in source' }).getByRole('button').allInnerTexts(),
    ).resolves.toEqual(['Docs', 'Packages', 'ProjectSettings'])
    await page.keyboard.press('Escape')
    await editor(page).getByLabel('Name').fill('Alpha 2')
    await editor(page).getByRole('button', { name: 'Save' }).click()
    await editor(page).waitFor({ state: 'detached' })
    await poll(() => savedProjects(session)).toMatchObject([
      { name: 'Alpha 2', scope: { includeRootFiles: true, folders: ['Assets'] } },
    ])
    expect(session.pageErrors).toEqual([])
  })

  it('a save that fails says so and keeps the editor open with the input; the next try saves', async () => {
    const session = await open({
      settings: { projects: [project({ id: 'a', name: 'Alpha', source: folders.game, target: folders.empty })] },
      initScript: callScript(),
    })
    const { page, bridge } = session
    const before = readFileSync(bridge.settingsPath, 'utf8')
    await page.evaluate(() => {
      window.__e2eFail!['store.save'] = 'No space left on device (os error 28)'
    })
    await row(page, 'Alpha').getByRole('button', { name: 'Edit Alpha' }).click()
    await editor(page).getByLabel('Name').fill('Renamed')
    await editor(page).getByLabel('Name').press('Enter')
    await page.getByText("Couldn't save the project").waitFor()
    await page.getByText('No space left on device (os error 28)').waitFor()
    await expect(editor(page).getByLabel('Name').inputValue()).resolves.toBe('Renamed')
    await poll(() => rowNames(page)).toEqual(['Alpha'])

    await page.evaluate(() => {
      delete window.__e2eFail!['store.save']
    })
    await editor(page).getByRole('button', { name: 'Save' }).click()
    await editor(page).waitFor({ state: 'detached' })
    await poll(() => rowNames(page)).toEqual(['Renamed'])
    expect(savedProjects(session)[0].name).toBe('Renamed')
    expect(before).not.toBe(readFileSync(bridge.settingsPath, 'utf8'))
  })

  it('a picker that cannot open leaves the project as it was', async () => {
    const session = await open({
      initScript: callScript({ fail: { 'dialog.pickFolder': 'No display to show a dialog on.' } }),
    })
    const { page } = session
    await page.getByRole('button', { name: 'Add your first project' }).click()
    await editor(page).getByRole('button', { name: 'Browse for source folder' }).click()
    await page.getByText("Couldn't open the folder picker").waitFor()
    await page.getByText('No display to show a dialog on.').waitFor()
    await expect(editor(page).getByTestId('source-card').getByText('No folder selected').count()).resolves.toBe(1)
  })
})

describe('a folder mended on disk', () => {
  it('shows in its row on F5, on "Refresh" and when the editor closes, and the unavailable Sync says why', async () => {
    const broken = path.join(root, 'Broken')
    mkdirSync(broken, { recursive: true })
    writeFileSync(path.join(broken, 'notes.txt'), 'not a project yet')
    const mend = () => {
      mkdirSync(path.join(broken, 'Assets'), { recursive: true })
      mkdirSync(path.join(broken, 'ProjectSettings'), { recursive: true })
      writeFileSync(path.join(broken, 'ProjectSettings', 'ProjectVersion.txt'), 'm_EditorVersion: 6000.0.23f1\n')
    }
    const breakAgain = () => rmSync(path.join(broken, 'ProjectSettings'), { recursive: true, force: true })
    const session = await open({
      settings: { projects: [project({ id: 'b', name: 'Broken', source: broken, target: folders.empty })] },
    })
    const { page } = session
    const broke = row(page, 'Broken')
    const sync = broke.getByRole('button', { name: 'Sync Broken' })
    const attention = broke.getByText('Needs attention', { exact: true })
    const expectBroken = async () => {
      await attention.waitFor()
      await poll(() => badges(broke)).toEqual(['Source: Not a Unity project', 'Target: Empty folder'])
      expect(await sync.getAttribute('aria-disabled')).toBe('true')
      await page.getByRole('button', { name: 'Scan all (0 of 1)' }).waitFor()
    }
    const expectMended = async () => {
      await poll(() => badges(broke)).toEqual(['Source: Unity 6000.0.23f1', 'Target: Empty folder'])
      expect(await attention.count()).toBe(0)
      expect(await sync.getAttribute('aria-disabled')).toBe(null)
      await page.getByRole('button', { name: 'Scan all (1)' }).waitFor()
    }
    await expectBroken()
    await sync.hover()
    const tip = page.getByRole('tooltip')
    await poll(() => tip.innerText()).toBe(
      'Source is not a Unity project\nFixed it on disk? Refresh (F5) checks again.',
    )
    await expectAccessible(page, 'the unavailable Sync with its tooltip')
    await page.mouse.move(0, 0)

    // F5 checks the folders again, without reloading the page.
    await page.evaluate(() => Object.assign(window, { __sameDocument: true }))
    mend()
    await page.keyboard.press('F5')
    await expectMended()
    expect(await page.evaluate(() => (window as { __sameDocument?: boolean }).__sameDocument)).toBe(true)

    // Closing the editor, whatever the button, leaves the row as the editor saw the folders.
    breakAgain()
    await broke.getByRole('button', { name: 'Edit Broken' }).click()
    await editor(page).getByText('The source must be a Unity project', { exact: false }).waitFor()
    await editor(page).getByRole('button', { name: 'Cancel' }).click()
    await editor(page).waitFor({ state: 'detached' })
    await expectBroken()

    mend()
    await page.getByRole('button', { name: 'Refresh' }).click()
    await expectMended()
    await expectAccessible(page, 'the list after a refresh')
  })
})

// Two projects on the same source, with different targets.
const openAlphaAndBeta = () =>
  open({
    settings: {
      projects: [
        project({ id: 'a', name: 'Alpha', source: folders.game, target: folders.empty }),
        project({ id: 'b', name: 'Beta', source: folders.game, target: folders.other }),
      ],
    },
  })

describe("the editor's Delete", () => {
  it('asks with the list\'s confirmation, Cancel keeps the project, and "Delete project" removes it', async () => {
    const session = await openAlphaAndBeta()
    const { page } = session
    // Unchanged: the confirmation must not take the editor (and itself) away.
    await row(page, 'Alpha').getByRole('button', { name: 'Edit Alpha' }).click()
    await editor(page).getByRole('button', { name: 'Delete' }).click()
    const confirm = page.getByRole('alertdialog', { name: 'Delete “Alpha”?' })
    await confirm.getByText('The project is removed from the list. No files are deleted', { exact: false }).waitFor()
    await new Promise((resolve) => setTimeout(resolve, 500))
    expect(await confirm.count()).toBe(1)
    expect(await editor(page).count()).toBe(1)
    await expectAccessible(page, 'the confirmation over the editor')

    await confirm.getByRole('button', { name: 'Cancel' }).click()
    await confirm.waitFor({ state: 'detached' })
    expect(await editor(page).count()).toBe(1)
    await poll(() => focusedName(page)).toBe('Delete')

    await editor(page).getByRole('button', { name: 'Delete' }).click()
    await confirm.getByRole('button', { name: 'Delete project' }).click()
    await editor(page).waitFor({ state: 'detached' })
    await page.getByText('Project deleted').waitFor()
    await poll(() => rowNames(page)).toEqual(['Beta'])
    await poll(() => savedProjects(session).map((p) => p.name)).toEqual(['Beta'])
    // Its row is gone: the focus goes to the list.
    await poll(() => focusedName(page)).toBe('Projects')
    expect(session.pageErrors).toEqual([])
  })
})

describe('the focus after a dialog, a menu or a confirmation closes, with the keyboard alone', () => {
  it('returns to the control that opened it, or to the list when that control is gone', { timeout: LONG }, async () => {
    const session = await openAlphaAndBeta()
    const { page } = session
    const alpha = row(page, 'Alpha')
    const press = async (control: Locator, key = 'Enter') => {
      await control.focus()
      await page.keyboard.press(key)
    }
    const menuItem = async (name: string) => {
      await press(alpha.getByRole('button', { name: 'More actions for Alpha' }))
      await press(page.getByRole('menuitem', { name }))
    }
    const focusIs = (name: string) => poll(() => focusedName(page)).toBe(name)

    // The editor from its three openers, left with Escape, "Cancel" and "Close".
    await press(alpha.getByRole('button', { name: 'Edit Alpha' }))
    await focusIs('Name')
    await page.keyboard.press('Escape')
    await editor(page).waitFor({ state: 'detached' })
    await focusIs('Edit Alpha')
    await press(alpha.getByRole('button', { name: 'Alpha', exact: true }))
    await press(editor(page).getByRole('button', { name: 'Cancel' }))
    await focusIs('Alpha')
    await press(page.getByRole('button', { name: 'Add project' }))
    await press(editor(page).getByRole('button', { name: 'Close' }))
    await focusIs('Add project')

    // From the row's menu: back to the menu's button.
    await menuItem('Duplicate')
    await editor(page).getByRole('heading', { name: 'Add project' }).waitFor()
    await page.keyboard.press('Escape')
    await focusIs('More actions for Alpha')
    await menuItem('Delete…')
    await page.getByRole('alertdialog', { name: 'Delete “Alpha”?' }).waitFor()
    await page.keyboard.press('Escape')
    await focusIs('More actions for Alpha')
    // The menu itself, left with Escape.
    await press(alpha.getByRole('button', { name: 'More actions for Alpha' }))
    await page.getByRole('menu').waitFor()
    await page.keyboard.press('Escape')
    await focusIs('More actions for Alpha')

    // The editor's list of folders to add, left with Escape: the editor stays.
    await press(alpha.getByRole('button', { name: 'Edit Alpha' }))
    await press(editor(page).getByRole('button', { name: 'Add folder' }))
    await page.getByRole('dialog', { name: 'Top-level folders in source' }).waitFor()
    await page.keyboard.press('Escape')
    await focusIs('Add folder')
    expect(await editor(page).count()).toBe(1)
    await page.keyboard.press('Escape')
    await editor(page).waitFor({ state: 'detached' })
    await focusIs('Edit Alpha')

    // The discard confirmation gives the focus back inside the editor.
    await press(alpha.getByRole('button', { name: 'Edit Alpha' }))
    await page.keyboard.press('End')
    await page.keyboard.type(' renamed')
    await page.keyboard.press('Escape')
    await page.getByRole('alertdialog', { name: 'Discard changes?' }).waitFor()
    await focusIs('Keep editing')
    await page.keyboard.press('Enter')
    await focusIs('Name')
    // Saved with Enter: the row's button, under its new name.
    await page.keyboard.press('Enter')
    await editor(page).waitFor({ state: 'detached' })
    await focusIs('Edit Alpha renamed')

    // The editor's Delete: Escape keeps the editor; deleting ends on the list.
    const beta = row(page, 'Beta')
    await press(beta.getByRole('button', { name: 'Edit Beta' }))
    await press(editor(page).getByRole('button', { name: 'Delete' }))
    await page.getByRole('alertdialog', { name: 'Delete “Beta”?' }).waitFor()
    await page.keyboard.press('Escape')
    await focusIs('Delete')
    await page.keyboard.press('Enter')
    await press(page.getByRole('alertdialog').getByRole('button', { name: 'Delete project' }))
    await poll(() => rowNames(page)).toEqual(['Alpha renamed'])
    await focusIs('Projects')

    // The list's own confirmation, answered "Delete project": the empty list's heading.
    await press(row(page, 'Alpha renamed').getByRole('button', { name: 'More actions for Alpha renamed' }))
    await press(page.getByRole('menuitem', { name: 'Delete…' }))
    await press(page.getByRole('alertdialog').getByRole('button', { name: 'Delete project' }))
    await poll(() => rowNames(page)).toEqual([])
    await focusIs('No projects yet')
    expect(session.pageErrors).toEqual([])
  })
})

describe('toasts', () => {
  it.each([
    [980, 760],
    [760, 620],
  ])('cover no control in a %i × %i window', async (width, height) => {
    const session = await open({
      settings: { projects: [project({ id: 'a', name: 'Alpha', source: folders.game, target: folders.empty })] },
    })
    const { page } = session
    await page.setViewportSize({ width, height })
    await row(page, 'Alpha').getByRole('button', { name: 'More actions for Alpha' }).click()
    await page.getByRole('menuitem', { name: 'Duplicate' }).click()
    await pick(session, 'target', folders.other)
    await editor(page).getByRole('button', { name: 'Add project' }).click()
    await editor(page).waitFor({ state: 'detached' })
    await page.getByText('Project added').waitFor()
    expect(await controlsUnderToasts(page)).toEqual([])
    // Two at once, the second one's stack over the first.
    await row(page, 'Alpha (copy)').getByRole('button', { name: 'More actions for Alpha (copy)' }).click()
    await page.getByRole('menuitem', { name: 'Delete…' }).click()
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete project' }).click()
    await page.getByText('Project deleted').waitFor()
    expect(await controlsUnderToasts(page)).toEqual([])
  })
})

describe('a settings file that is read-only for the session', () => {
  it('keeps changes on screen only, says why, and leaves the file as it was', async () => {
    const stored = JSON.stringify({ projects: [project({ id: 'a', name: 'Kept', source: folders.game })] }, null, 2)
    const session = await open({
      settings: stored,
      initScript: callScript({ fail: { 'store.get projects': 'The store answered nonsense.' } }),
    })
    const { page, bridge } = session
    await page.getByText("Couldn't load the saved projects").waitFor()
    await page.getByRole('button', { name: 'Add your first project' }).click()
    await pick(session, 'source', folders.game)
    await editor(page).getByRole('button', { name: 'Add project' }).click()
    await page.getByText("This change isn't saved").waitFor()
    await page.getByText('The settings file is read-only for this session.').waitFor()
    await poll(() => rowNames(page)).toEqual(['Game'])
    await new Promise((resolve) => setTimeout(resolve, 600))
    expect(readFileSync(bridge.settingsPath, 'utf8')).toBe(stored)
    const calls = await page.evaluate(() => window.__e2eCalls!)
    expect(calls.filter((call) => /^store\.(set|delete|save|clear)/.test(call))).toEqual([])
  })
})

describe('the keyboard alone', () => {
  it('reaches every control of a row and of the editor in a sensible order', async () => {
    const session = await open({
      settings: { projects: [project({ id: 'a', name: 'Alpha', source: folders.game, target: folders.plain })] },
    })
    const { page } = session
    await row(page, 'Alpha').getByText('Needs attention', { exact: true }).waitFor()
    // The focused element's name: its label, or its text.
    const focused = () =>
      page.evaluate(() => {
        const el = document.activeElement as HTMLElement & { labels?: NodeListOf<HTMLLabelElement> }
        return el.getAttribute('aria-label') ?? el.labels?.[0]?.innerText.trim() ?? el.innerText.trim()
      })
    const tabs = async (count: number) => {
      const seen: string[] = []
      for (let i = 0; i < count; i++) {
        await page.keyboard.press('Tab')
        seen.push(await focused())
      }
      return seen
    }
    await page.locator('body').focus()
    expect(await tabs(10)).toEqual([
      'Add project',
      'Settings',
      'Skip to the batch actions',
      'Select all projects',
      'Refresh',
      'Select Alpha',
      'Alpha',
      'Needs attention',
      'Sync Alpha',
      'Edit Alpha',
    ])
    expect(await tabs(4)).toEqual([
      'More actions for Alpha',
      'Shut down after',
      'Sync all now (0 of 1)',
      'Scan all (0 of 1)',
    ])

    // The skip link lands on the footer bar.
    await page.getByRole('button', { name: 'Settings' }).focus()
    expect(await tabs(1)).toEqual(['Skip to the batch actions'])
    await page.keyboard.press('Enter')
    await expect(page.evaluate(() => document.activeElement?.id)).resolves.toBe('batch-actions')

    // The menu opens with the keyboard; Escape gives the focus back.
    await row(page, 'Alpha').getByRole('button', { name: 'More actions for Alpha' }).focus()
    await page.keyboard.press('Enter')
    await page.getByRole('menuitem', { name: 'Edit' }).waitFor()
    await page.keyboard.press('Escape')
    // The menu gives the focus back once it has closed.
    await poll(focused).toBe('More actions for Alpha')

    // Enter on the name opens the editor; Tab walks it; Escape leaves.
    await row(page, 'Alpha').getByRole('button', { name: 'Alpha', exact: true }).focus()
    await page.keyboard.press('Enter')
    await editor(page).waitFor()
    await poll(focused).toBe('Name')
    // The target's tick box comes once the editor's own look at the folder
    // has answered; a loaded machine may still be waiting for it.
    await editor(page).getByText('I understand — use this folder as the target anyway.').waitFor()
    const order = await tabs(14)
    expect(order).toEqual([
      expect.stringContaining(folders.game),
      'Browse for source folder',
      'Swap source and target',
      expect.stringContaining(folders.plain),
      'Browse for target folder',
      'I understand — use this folder as the target anyway.',
      'About the sync scope',
      'Root files',
      'Remove Assets from scope',
      'Remove Packages from scope',
      'Remove ProjectSettings from scope',
      'Add folder',
      'Keep what a sync replaces or deletes',
      'Delete',
    ])
    // Back to the confirmation tick box; Space ticks it.
    for (let i = 0; i < 8; i++) await page.keyboard.press('Shift+Tab')
    await expect(focused()).resolves.toBe('I understand — use this folder as the target anyway.')
    await page.keyboard.press('Space')
    await expect(editor(page).getByTestId('editor-issue-note').innerText()).resolves.toBe('')
    await page.keyboard.press('Escape')
    await page.getByRole('alertdialog', { name: 'Discard changes?' }).waitFor()
    await page.keyboard.press('Tab')
    await expect(focused()).resolves.toBe('Discard')
    await page.keyboard.press('Enter')
    await editor(page).waitFor({ state: 'detached' })
  })
})

describe('a long list', () => {
  it(
    '200 projects: every folder inspected once, never more than 3 at a time, and again once per refresh',
    { timeout: LONG },
    async () => {
      const projects = Array.from({ length: 200 }, (_, i) =>
        project({
          id: `p${i}`,
          name: `Project ${i}`,
          source: folders.game,
          target: path.join(root, 'targets', `t${i}`),
        }),
      )
      const session = await open({ settings: { projects }, initScript: callScript() })
      const { page } = session
      const inspections = () =>
        page.evaluate(() => window.__e2eCalls!.filter((call) => call === 'inspect_project').length)
      await poll(inspections).toBe(201)
      await poll(() => page.getByText('Checking…').count()).toBe(0)
      await new Promise((resolve) => setTimeout(resolve, 500))
      expect(await inspections()).toBe(201)
      expect(await page.evaluate(() => window.__e2eMaxRunning!.inspect_project)).toBeLessThanOrEqual(3)
      expect(await page.getByTestId('project-row').count()).toBe(200)
      await expect(page.getByText('Will be created', { exact: true }).count()).resolves.toBe(200)

      await page.evaluate(() => window.dispatchEvent(new Event('focus')))
      await poll(inspections).toBe(402)
      await new Promise((resolve) => setTimeout(resolve, 500))
      expect(await inspections()).toBe(402)
      expect(await page.evaluate(() => window.__e2eMaxRunning!.inspect_project)).toBeLessThanOrEqual(3)
    },
  )
})
