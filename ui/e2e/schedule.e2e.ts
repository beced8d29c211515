// Runs outside the window end to end: a real `vellamir-cli sync --project
// ... --scheduled` with the bridge's own settings folder writes the outcome
// record, and the row shows it; a held scheduled run makes the row need
// attention with its reason. The Schedule dialog sets a schedule through
// the real core (its units land in the bridge's own config folder; a
// stand-in systemctl that never answers keeps the user's real service
// manager out of it), shows the command to copy, stores the schedule in the
// project and gives the focus back to the row's menu; deleting the project
// removes its units.
import { execFile } from 'node:child_process'
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { promisify } from 'node:util'
import type { Page } from 'playwright-core'
import { afterEach, describe, expect, it } from 'vitest'
import type { ProjectRecord } from '../lib/records'
import { axeViolations } from './axe'
import { type AppSession, openAppsClosedAfterEach } from './bridge-harness'
import { unityProject, writeFiles } from './fixtures'
import { projectRecord } from './project-records'
import { focusedName } from './screen-checks'

const run = promisify(execFile)
const poll = <T>(read: () => T | Promise<T>, timeout = 30_000) => expect.poll(read, { timeout, interval: 100 })
const openApp = openAppsClosedAfterEach()
const CLI = process.env.VELLAMIR_CLI

let folders: string[] = []
afterEach(() => {
  for (const folder of folders) rmSync(folder, { recursive: true, force: true })
  folders = []
})

function scratch(): string {
  const folder = mkdtempSync(path.join(tmpdir(), 'vellamir-e2e-schedule-'))
  folders.push(folder)
  return folder
}

// A systemctl that answers nothing, first on the bridge's PATH, and the
// built vellamir-cli (the program the schedule runs) after it.
function silentSystemctl(root: string): Record<string, string> {
  const bin = path.join(root, 'bin')
  mkdirSync(bin, { recursive: true })
  writeFileSync(
    path.join(bin, 'systemctl'),
    '#!/bin/sh\necho "Failed to connect to bus: No medium found" >&2\nexit 1\n',
  )
  chmodSync(path.join(bin, 'systemctl'), 0o755)
  return { PATH: `${bin}:${path.dirname(CLI!)}:${process.env.PATH ?? ''}` }
}

function storedProjects(session: AppSession): ProjectRecord[] {
  return JSON.parse(readFileSync(session.bridge.settingsPath, 'utf8')).projects
}

const row = (page: Page, name: string) =>
  page.getByTestId('project-row').filter({ has: page.getByRole('button', { name, exact: true }) })

async function scheduledRun(session: AppSession, project: string): Promise<number> {
  try {
    await run(CLI!, ['sync', '--project', project, '--scheduled'], {
      env: { ...process.env, XDG_CONFIG_HOME: session.bridge.configHome },
    })
    return 0
  } catch (error) {
    return (error as { code?: number }).code ?? -1
  }
}

// What the window learns when it regains the focus.
const regainFocus = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event('focus')))

describe('runs outside the window', { timeout: 180_000 }, () => {
  it.skipIf(!CLI)('shows a scheduled sync in the row, and a held one needs attention with its reason', async () => {
    const root = scratch()
    const game = unityProject(path.join(root, 'Game'), { 'Assets/a.txt': 'a\n' })
    // Its source lost every asset the target has: a mass deletion, held.
    const emptied = unityProject(path.join(root, 'Emptied'))
    const full = unityProject(path.join(root, 'Full'), {
      'Assets/a.txt': 'a',
      'Assets/b.txt': 'b',
      'Assets/c.txt': 'c',
    })
    const settings = {
      projects: [
        projectRecord('g-1', 'Game', game, path.join(root, 'Game copy')),
        projectRecord('m-1', 'Mass', emptied, full),
      ],
    }
    const session = await openApp({ settings })
    const { page } = session
    page.setDefaultTimeout(30_000)
    await row(page, 'Mass').waitFor()
    await poll(() => row(page, 'Mass').getByText('Needs attention', { exact: true }).count()).toBe(0)

    expect(await scheduledRun(session, 'Game')).toBe(0)
    expect(existsSync(path.join(root, 'Game copy', 'Assets', 'a.txt'))).toBe(true)
    expect(await scheduledRun(session, 'Mass')).not.toBe(0)
    expect(existsSync(path.join(full, 'Assets', 'b.txt'))).toBe(true)
    await regainFocus(page)

    const gameSync = row(page, 'Game').locator('[data-slot="last-sync"]')
    await poll(() => gameSync.textContent()).toContain('Synced by schedule')
    expect(await gameSync.getAttribute('data-by')).toBe('outside')
    await poll(() =>
      row(page, 'Game')
        .getAttribute('aria-describedby')
        .then((id) => page.locator(`[id="${id}"]`).textContent()),
    ).toContain('Last sync: Synced by schedule')
    expect(await row(page, 'Game').getByText('Needs attention', { exact: true }).count()).toBe(0)

    const mass = row(page, 'Mass')
    await poll(() => mass.locator('[data-slot="last-sync"]').textContent()).toContain('Scheduled sync held')
    await mass.getByText('Needs attention', { exact: true }).waitFor()
    const description = await page.locator(`[id="${await mass.getAttribute('aria-describedby')}"]`).textContent()
    expect(description).toMatch(/Needs attention: Scheduled sync held: .+\./)
    // The window may still sync it: reviewing the plan is how a hold is mended.
    expect(await mass.getByRole('button', { name: 'Sync Mass' }).isDisabled()).toBe(false)
    // Nothing the window owns was written by the runs.
    expect(storedProjects(session).map((project) => project.lastRun)).toEqual([null, null])
  })

  it.skipIf(!CLI)(
    'the Schedule dialog sets a schedule, shows the command to copy, stores it and returns the focus',
    async () => {
      const root = scratch()
      const game = unityProject(path.join(root, 'Game'))
      const target = writeFiles(path.join(root, 'Game copy'), {})
      const session = await openApp({
        settings: { projects: [projectRecord('g-1', 'Game', game, target)] },
        env: silentSystemctl(root),
      })
      const { page } = session
      page.setDefaultTimeout(30_000)

      const trigger = row(page, 'Game').getByRole('button', { name: 'More actions for Game' })
      await trigger.click()
      await page.getByRole('menuitem', { name: 'Schedule…' }).click()
      await page.getByRole('dialog', { name: 'Schedule “Game”' }).waitFor()
      // Its name follows its heading, which changes after saving.
      const dialog = page.getByTestId('schedule-dialog')
      expect(await dialog.getByRole('radio', { name: 'Off' }).isChecked()).toBe(true)
      expect(await axeViolations(page, '[role="dialog"]')).toEqual([])

      // A time out of range is refused in the dialog, by the keyboard alone.
      await dialog.getByRole('radio', { name: 'Every day at' }).check()
      const time = dialog.getByRole('textbox', { name: 'Time of day (HH:MM)' })
      await time.fill('25:00')
      await time.press('Enter')
      await dialog.getByText('The time 25:00 is not a time of day (00:00 to 23:59).').waitFor()
      expect(await time.getAttribute('aria-invalid')).toBe('true')
      await time.fill('03:15')
      await dialog.getByRole('checkbox', { name: /Only when the target is present/ }).check()
      await dialog.getByRole('button', { name: 'Save' }).click()

      // No service manager answers here: the dialog says so and offers the command.
      await dialog.getByRole('heading', { name: 'Schedule saved, not yet turned on' }).waitFor()
      const command = await dialog.getByRole('textbox').inputValue()
      expect(command).toContain('systemctl --user')
      expect(command).toContain('vellamir-sync-g-1.timer')
      expect(await axeViolations(page, '[role="dialog"]')).toEqual([])
      await dialog.getByRole('button', { name: 'Close' }).click()
      await dialog.waitFor({ state: 'detached' })
      expect(await focusedName(page)).toBe('More actions for Game')

      const units = path.join(session.bridge.configHome, 'systemd', 'user')
      expect(readFileSync(path.join(units, 'vellamir-sync-g-1.timer'), 'utf8')).toContain('OnCalendar=*-*-* 03:15:00')
      await poll(() => storedProjects(session)[0].schedule).toEqual({
        kind: 'daily',
        time: '03:15',
        onlyWhenTargetPresent: true,
      })

      // Opened again it shows what was stored; Off takes the units away.
      await trigger.click()
      await page.getByRole('menuitem', { name: 'Schedule…' }).click()
      await dialog.waitFor()
      expect(await dialog.getByRole('radio', { name: 'Every day at' }).isChecked()).toBe(true)
      expect(await dialog.getByRole('textbox', { name: 'Time of day (HH:MM)' }).inputValue()).toBe('03:15')
      await dialog.getByRole('radio', { name: 'Off' }).check()
      await dialog.getByRole('button', { name: 'Save' }).click()
      await dialog.getByRole('heading', { name: 'Schedule turned off, one step left' }).waitFor()
      await dialog.getByRole('button', { name: 'Close' }).click()
      await poll(() => 'schedule' in storedProjects(session)[0]).toBe(false)
      expect(existsSync(path.join(units, 'vellamir-sync-g-1.timer'))).toBe(false)

      // A project removed from the list takes its units with it.
      await trigger.click()
      await page.getByRole('menuitem', { name: 'Schedule…' }).click()
      await dialog.getByRole('radio', { name: 'At log-in' }).check()
      await dialog.getByRole('button', { name: 'Save' }).click()
      await dialog.getByRole('button', { name: 'Close' }).click()
      await poll(() => existsSync(path.join(units, 'vellamir-sync-g-1.service'))).toBe(true)
      await trigger.click()
      await page.getByRole('menuitem', { name: 'Delete…' }).click()
      await page.getByRole('button', { name: 'Delete project' }).click()
      await poll(() => existsSync(path.join(units, 'vellamir-sync-g-1.service'))).toBe(false)
      expect(storedProjects(session)).toEqual([])
    },
  )
})

if (!CLI)
  console.log('SKIP runs outside the window: VELLAMIR_CLI does not name the built vellamir-cli (ctest sets it).')
