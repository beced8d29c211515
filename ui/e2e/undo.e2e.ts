// Undo of a sync end to end: real folders, the real core behind the test
// bridge, the page in headless Chromium. A sync that deletes and replaces
// files keeps them; "Undo last sync…" from the row's menu puts them back on
// disk and the row's last run says "Undone". The review's note, the
// report's "Undo this sync", the confirmation's focus and axe, and the
// settings' kept runs come along.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { Page } from 'playwright-core'
import { afterEach, describe, expect, it } from 'vitest'
import type { ProjectRecord } from '../lib/records'
import { axeViolations } from './axe'
import { type AppSession, openAppsClosedAfterEach } from './bridge-harness'
import { unityProject, writeFiles } from './fixtures'
import { projectRecord } from './project-records'
import { focusedName } from './screen-checks'

const poll = <T>(read: () => T | Promise<T>, timeout = 30_000) => expect.poll(read, { timeout, interval: 100 })

const openApp = openAppsClosedAfterEach()

let folders: string[] = []
afterEach(() => {
  for (const folder of folders) rmSync(folder, { recursive: true, force: true })
  folders = []
})

function scratch(): string {
  const folder = mkdtempSync(path.join(tmpdir(), 'vellamir-e2e-undo-'))
  folders.push(folder)
  return folder
}

function storedProjects(session: AppSession): ProjectRecord[] {
  return JSON.parse(readFileSync(session.bridge.settingsPath, 'utf8')).projects
}

const row = (page: Page, name: string) =>
  page.getByTestId('project-row').filter({ has: page.getByRole('button', { name, exact: true }) })

const toast = (page: Page, text: string | RegExp) => page.locator('[data-sonner-toast]').filter({ hasText: text })

async function openMenu(page: Page, name: string) {
  await row(page, name)
    .getByRole('button', { name: `More actions for ${name}` })
    .click()
  return page.getByRole('menuitem', { name: 'Undo last sync…' })
}

describe('undo of a sync', { timeout: 180_000 }, () => {
  it('from the row menu puts deleted and replaced files back and records "Undone"', async () => {
    const root = scratch()
    const source = unityProject(path.join(root, 'Game'), { 'Assets/keep.txt': 'kept\n', 'Assets/changed.txt': 'new\n' })
    const target = writeFiles(path.join(root, 'Backup'), {
      'ProjectSettings/ProjectVersion.txt': 'm_EditorVersion: 2022.3.10f1\n',
      'Assets/keep.txt': 'kept\n',
      'Assets/changed.txt': 'the old text\n',
      'Assets/gone-1.txt': 'only in the target 1\n',
      'Assets/gone-2.txt': 'only in the target 2\n',
    })
    const fresh = unityProject(path.join(root, 'Fresh'))
    mkdirSync(path.join(root, 'Fresh copy'))
    const settings = {
      projects: [
        projectRecord('g', 'Game', source, target),
        projectRecord('f', 'Fresh', fresh, path.join(root, 'Fresh copy')),
      ],
    }
    const session = await openApp({ settings })
    const { page } = session
    page.setDefaultTimeout(30_000)

    // Nothing kept yet: the item is there, described, and does nothing.
    const never = await openMenu(page, 'Fresh')
    await poll(() => never.getAttribute('aria-disabled')).toBe('true')
    const describedBy = (await never.getAttribute('aria-describedby'))!
    expect(await page.locator(`[id="${describedBy}"]`).textContent()).toBe(
      'Nothing to undo: no sync of this project kept what it replaced or deleted.',
    )
    await page.keyboard.press('Escape')

    // The review says the deleted and replaced files are kept.
    await row(page, 'Game').getByRole('button', { name: 'Sync Game' }).click()
    await page.locator('[data-slot="start-sync"]').waitFor()
    expect(await page.locator('[data-slot="keep-note"]').first().textContent()).toContain(
      'Deleted and replaced files are kept in the target and can be restored with “Undo last sync…”.',
    )
    await page.locator('[data-slot="start-sync"]').click()
    const deletion = page.getByRole('alertdialog')
    expect(await deletion.locator('[data-slot="keep-note"]').count()).toBe(1)
    await deletion.getByRole('button', { name: 'Delete & sync' }).click()
    await page.getByRole('heading', { name: 'Sync complete' }).waitFor()
    expect(existsSync(path.join(target, 'Assets', 'gone-1.txt'))).toBe(false)
    expect(readFileSync(path.join(target, 'Assets', 'changed.txt'), 'utf8')).toBe('new\n')
    expect(await page.locator('[data-slot="undo-this-sync"]').count()).toBe(1)
    await page.getByRole('button', { name: 'Done' }).click()

    // Undo from the row's menu.
    const item = await openMenu(page, 'Game')
    await poll(() => item.getAttribute('aria-disabled')).toBe('false')
    await item.click()
    const dialog = page.getByRole('alertdialog')
    await dialog.getByRole('heading', { name: /^Undo the sync of / }).waitFor()
    await poll(() => focusedName(page)).toBe('Keep as it is')
    expect(await dialog.locator('[data-slot="undo-counts"]').textContent()).toContain('3 items restored')
    expect(await axeViolations(page, '[role="alertdialog"]')).toEqual([])
    await dialog.getByRole('button', { name: 'Undo', exact: true }).click()
    await toast(page, 'Sync undone').waitFor()
    await dialog.waitFor({ state: 'detached' })
    await poll(() => focusedName(page)).toBe('More actions for Game')

    // The files are back on disk, the replaced one with its old text.
    expect(readFileSync(path.join(target, 'Assets', 'gone-1.txt'), 'utf8')).toBe('only in the target 1\n')
    expect(readFileSync(path.join(target, 'Assets', 'gone-2.txt'), 'utf8')).toBe('only in the target 2\n')
    expect(readFileSync(path.join(target, 'Assets', 'changed.txt'), 'utf8')).toBe('the old text\n')
    await poll(() => row(page, 'Game').locator('[data-slot="last-sync"]').textContent()).toContain('Undone')
    await poll(() => storedProjects(session).find((p) => p.id === 'g')?.lastRun?.outcome).toBe('undone')

    // The settings show the space the target's kept runs use, measured.
    await page.getByRole('button', { name: 'Settings' }).click()
    const settingsDialog = page.getByRole('dialog')
    await settingsDialog.getByRole('heading', { name: 'Settings / Sync' }).waitFor()
    const kept = settingsDialog.getByTestId('kept-space')
    await poll(() => kept.textContent()).toMatch(/Game.* in \d+ files?, 2 runs/)
    expect(await settingsDialog.getByRole('spinbutton', { name: 'Keep the last N runs' }).inputValue()).toBe('5')
    expect(await axeViolations(page, '[role="dialog"]')).toEqual([])
  })
})
