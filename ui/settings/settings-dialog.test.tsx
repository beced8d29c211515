// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { Toaster } from '../components/ui/toaster'
import type { AppSettings } from '../lib/records'
import { type SettingsStatus, createSettingsStore } from '../lib/settings-store'
import { createSharedValue } from '../lib/shared-value'
import { deferred } from '../lib/testing/deferred'
import type { KeptSpace } from '../lib/client/types'
import { createKeptSpace } from '../undo'
import type { AboutInfo } from './about-info'
import { SettingsDialog, type SettingsSection } from './settings-dialog'
import type { SettingsServices } from './settings-services'
import type { UpdateController, UpdateInfo, UpdateState } from './update-controller'

afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

// An update controller whose state the test sets.
function fakeUpdates(initial: UpdateState = { status: 'idle' }) {
  let state = initial
  const listeners = new Set<() => void>()
  const updates: UpdateController & { set(next: UpdateState): void } = {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener)
      return () => listeners.delete(listener)
    },
    check: vi.fn(async () => state),
    install: vi.fn(async () => {}),
    setBusy: vi.fn(),
    set(next) {
      state = next
      act(() => listeners.forEach((l) => l()))
    },
  }
  return updates
}

interface Options {
  settings?: Partial<AppSettings>
  status?: SettingsStatus
  updates?: UpdateState
  openUrl?: (url: string) => Promise<void>
  kept?: Record<string, KeptSpace>
}

async function services(options: Options = {}) {
  const stored: AppSettings = {
    multiThreaded: true,
    threads: 'auto',
    theme: 'system',
    keepRuns: 5,
    keepDays: 30,
    ...options.settings,
  }
  const written: AppSettings[] = []
  const kept: Record<string, KeptSpace> = { ...options.kept }
  const cleared: Array<[string, number]> = []
  let fail = options.status === 'failed'
  const read = vi.fn(async () => {
    if (fail) throw new Error('read-only')
    return stored
  })
  const settingsStore = createSettingsStore({
    initial: { multiThreaded: true, threads: 'auto', theme: 'system', keepRuns: 5, keepDays: 30 },
    read,
    write: async (record) => {
      written.push(record)
    },
  })
  if (options.status !== 'loading' && options.status !== 'idle') {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await settingsStore.load()
  } else if (options.status === 'loading') {
    read.mockImplementationOnce(() => deferred<AppSettings>().promise)
    void settingsStore.load()
  }
  fail = false
  const about: AboutInfo = {
    appVersion: '0.1.0',
    shellVersion: 'GTK 3.24.38 · WebKitGTK 2.44.1',
    webView: 'WebKit 605.1.15',
  }
  const made: SettingsServices = {
    settingsStore,
    threadInfo: createSharedValue({ logicalCpus: 12, autoThreads: 12, maxThreads: 32 }, async (v) => v),
    aboutInfo: createSharedValue(about, async (v) => v),
    updates: fakeUpdates(options.updates),
    openUrl: options.openUrl ?? (async () => {}),
    projects: () => [
      { id: 'a', name: 'Hero', target: '/dst/hero' },
      { id: 'b', name: 'Empty', target: '/dst/empty' },
      { id: 'c', name: 'No target', target: null },
    ],
    keptSpace: createKeptSpace({
      client: {
        keptSpace: async (target) => kept[target] ?? { bytes: 0, files: 0, runs: 0 },
        clearKeptRuns: async (target, opId) => {
          cleared.push([target, opId])
          delete kept[target]
        },
      },
      nextOpId: () => 77,
    }),
  }
  return { services: made, written, read, cleared }
}

async function openDialog(options: Options & { section?: SettingsSection; busy?: boolean } = {}) {
  const made = await services(options)
  const onOpenChange = vi.fn()
  const view = render(
    <SettingsDialog
      open
      onOpenChange={onOpenChange}
      section={options.section}
      busy={options.busy}
      services={made.services}
    />,
  )
  await act(async () => {})
  return { ...made, onOpenChange, view }
}

const heading = () => screen.getByRole('dialog').querySelector('h2')!.textContent

describe('the dialog', () => {
  it('opens on "Sync" with its entry focused, and remembers the section it was left on', async () => {
    const first = await openDialog()
    expect(heading()).toBe('Settings / Sync')
    expect(document.activeElement?.textContent).toBe('Sync')
    fireEvent.mouseDown(screen.getByRole('tab', { name: 'Appearance' }))
    expect(heading()).toBe('Settings / Appearance')
    first.view.unmount()

    await openDialog()
    expect(heading()).toBe('Settings / Appearance')
    expect(screen.getByRole('tab', { name: 'Appearance' }).getAttribute('aria-selected')).toBe('true')
  })

  it('opens on the section it is asked for', async () => {
    await openDialog({ section: 'about' })
    expect(heading()).toBe('Settings / About')
    expect(screen.getByText('Current version of the application.')).toBeTruthy()
  })

  it('names itself, describes itself and closes with its button', async () => {
    const { onOpenChange } = await openDialog({ section: 'sync' })
    const dialog = screen.getByRole('dialog')
    expect(dialog.getAttribute('aria-describedby')).toBeTruthy()
    expect(document.getElementById(dialog.getAttribute('aria-describedby')!)?.textContent).toBe(
      'Changes apply immediately and are saved automatically.',
    )
    expect(screen.getByRole('tablist', { name: 'Settings sections' })).toBeTruthy()
    fireEvent.click(screen.getByRole('button', { name: 'Close settings' }))
    expect(onOpenChange).toHaveBeenCalledWith(false)
  })

  it('after a failed load shows the notice and tries to load again', async () => {
    const { read } = await openDialog({ status: 'failed', section: 'sync' })
    expect(read).toHaveBeenCalledTimes(2)
    // The second load worked: the notice goes away.
    expect(screen.queryByText(/Your saved settings couldn't be loaded/)).toBeNull()
  })

  it('keeps the notice while the settings still cannot be read', async () => {
    const made = await services({ status: 'failed' })
    made.read.mockRejectedValue(new Error('read-only'))
    render(<SettingsDialog open onOpenChange={() => {}} section="appearance" services={made.services} />)
    await act(async () => {})
    expect(
      screen.getByText(
        "Your saved settings couldn't be loaded. Changes apply now but won't be saved. Reopen Settings or restart the app to try again.",
      ),
    ).toBeTruthy()
  })
})

describe('"Sync"', () => {
  const controls = () => ({
    switch: screen.getByRole('switch', { name: 'Multi-threaded sync' }),
    threads: screen.getByRole('combobox', { name: 'Threads' }),
  })

  it.each<[string, Options & { busy?: boolean }, boolean, boolean, RegExp]>([
    [
      'ready: both can be changed',
      {},
      false,
      false,
      /^Applies from the next scan or sync, which will use 12 threads\.$/,
    ],
    [
      'multi-threading off: one thread',
      { settings: { multiThreaded: false } },
      false,
      true,
      /which will use 1 thread\.$/,
    ],
    ['a fixed count', { settings: { threads: 10 } }, false, false, /which will use 10 threads\.$/],
    [
      'a batch is busy',
      { busy: true },
      true,
      true,
      /^A scan or sync is running and keeps the threads it started with\./,
    ],
    ['the settings are loading', { status: 'loading' }, true, true, /which will use 12 threads\.$/],
  ])('%s', async (_, options, switchOff, threadsOff, footer) => {
    await openDialog({ ...options, section: 'sync' })
    const { switch: sw, threads } = controls()
    expect(sw.hasAttribute('disabled')).toBe(switchOff)
    expect(threads.hasAttribute('disabled')).toBe(threadsOff)
    const performance = screen.getByRole('region', { name: 'Performance' })
    expect(performance.querySelector('[data-slot="group-footer"]')?.textContent).toMatch(footer)
  })

  it('turning multi-threading off saves it and promises one thread', async () => {
    const { written } = await openDialog({ section: 'sync' })
    fireEvent.click(controls().switch)
    await act(async () => {})
    expect(written).toEqual([{ multiThreaded: false, threads: 'auto', theme: 'system', keepRuns: 5, keepDays: 30 }])
    expect(screen.getByText('One thread while multi-threaded sync is off.')).toBeTruthy()
    expect(screen.getByTestId('threads-footer').textContent).toBe(
      'Applies from the next scan or sync, which will use 1 thread.',
    )
  })

  it('stores the kept-run limits when a field is left, within their bounds, and ignores what is no number', async () => {
    const { written } = await openDialog({ section: 'sync' })
    const runs = screen.getByRole('spinbutton', { name: 'Keep the last N runs' }) as HTMLInputElement
    const days = screen.getByRole('spinbutton', { name: 'Keep runs for at most D days' }) as HTMLInputElement
    expect([runs.value, days.value]).toEqual(['5', '30'])
    expect(runs.getAttribute('aria-describedby')).toBeTruthy()
    fireEvent.change(runs, { target: { value: '5000' } })
    expect(written).toEqual([]) // not while typing
    fireEvent.blur(runs)
    fireEvent.change(days, { target: { value: '' } })
    fireEvent.keyDown(days, { key: 'Enter' })
    await act(async () => {})
    expect(runs.value).toBe('1000')
    expect(days.value).toBe('30')
    expect(written).toEqual([{ multiThreaded: true, threads: 'auto', theme: 'system', keepRuns: 1000, keepDays: 30 }])
  })

  it("measures each target's kept runs and clears one only after confirmation", async () => {
    const { cleared } = await openDialog({
      section: 'sync',
      kept: { '/dst/hero': { bytes: 2048, files: 3, runs: 2 } },
    })
    await act(async () => {})
    const list = screen.getByRole('list', { name: 'Space used by kept runs' })
    expect(
      within(list)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['Hero2 KB in 3 files, 2 runsClear kept runs…', 'EmptyNothing keptClear kept runs…'])
    expect(screen.getByText('2 KB in 3 files, 2 runs', { selector: '[aria-live]' })).toBeTruthy()
    expect(screen.getByRole('button', { name: 'Clear kept runs… Empty' }).hasAttribute('disabled')).toBe(true)
    fireEvent.click(screen.getByRole('button', { name: 'Clear kept runs… Hero' }))
    const confirm = screen.getByRole('alertdialog', { name: 'Clear the kept runs of “Hero”?' })
    expect(cleared).toEqual([])
    expect(document.activeElement?.textContent).toBe('Cancel')
    fireEvent.click(within(confirm).getByRole('button', { name: 'Clear kept runs' }))
    await act(async () => {})
    expect(cleared).toEqual([['/dst/hero', 77]])
    expect(within(list).getAllByRole('listitem')[0].textContent).toBe('HeroNothing keptClear kept runs…')
  })

  it('shows the chosen count in the drop-down and describes it', async () => {
    await openDialog({ settings: { threads: 10 }, section: 'sync' })
    expect(controls().threads.textContent).toBe('10 threads')
    expect(screen.getByText('10 files are scanned, copied, verified or deleted at the same time.')).toBeTruthy()
  })

  it('lists the five kinds of change with condition and result', async () => {
    await openDialog({ section: 'sync' })
    const items = within(screen.getByRole('region', { name: 'Change detection' })).getAllByRole('listitem')
    expect(items.map((li) => li.textContent)).toEqual([
      'New: Missing in the target gives: copied',
      'Changed: Size differs gives: overwritten',
      'To verify: Same size, modification time differs by more than 2\u00a0s gives: contents compared — copied only if they differ',
      'Unchanged: Same size and time (within 2\u00a0s) gives: skipped',
      'Delete: Not in the source gives: deleted from the target',
    ])
  })
})

describe('"Appearance"', () => {
  it('stores the theme chosen, and choosing the chosen one changes nothing', async () => {
    const { written } = await openDialog({ section: 'appearance' })
    expect(screen.getByText("System follows the system's light/dark setting, also when it changes.")).toBeTruthy()
    const part = (name: string) => screen.getByRole('radio', { name })
    expect(part('System').getAttribute('aria-checked')).toBe('true')
    fireEvent.click(part('System'))
    await act(async () => {})
    expect(written).toEqual([])
    fireEvent.click(part('Dark'))
    await act(async () => {})
    expect(written).toEqual([{ multiThreaded: true, threads: 'auto', theme: 'dark', keepRuns: 5, keepDays: 30 }])
    expect(part('Dark').getAttribute('aria-checked')).toBe('true')
  })
})

describe('"About"', () => {
  const update: UpdateInfo = { currentVersion: '0.1.0', version: '0.2.0', notes: 'Faster.\nSafer.', date: '2026-11-02' }
  const checkButton = () =>
    screen.getAllByRole('button').find((b) => /Check for updates|Checking…|Try again/.test(b.textContent ?? ''))!

  it.each<[string, UpdateState, string, string, boolean]>([
    ['idle', { status: 'idle' }, 'Current version of the application.', 'Check for updates', false],
    ['checking', { status: 'checking' }, 'Checking for updates…', 'Checking…', true],
    ['up to date', { status: 'up-to-date', currentVersion: '0.1.0' }, "You're up to date.", 'Check for updates', false],
    [
      'a failed check',
      { status: 'error', message: "Couldn't reach the update server.", during: 'check', update: null },
      "Couldn't check for updates. Couldn't reach the update server.",
      'Try again',
      false,
    ],
    [
      'an update',
      { status: 'available', update, downloaded: false },
      'Version 0.2.0 is available.',
      'Check for updates',
      false,
    ],
    [
      'downloading',
      { status: 'downloading', update, progress: { downloaded: 0, total: null } },
      'Version 0.2.0 is available.',
      'Check for updates',
      true,
    ],
    [
      'a failed download',
      { status: 'error', message: 'Interrupted.', during: 'download', update },
      'Version 0.2.0 is available.',
      'Check for updates',
      false,
    ],
  ])('%s: the version row and its button', async (_, state, status, button, disabled) => {
    await openDialog({ section: 'about', updates: state })
    const live = screen.getByText((_, el) => el?.getAttribute('aria-live') === 'polite' && el.textContent === status)
    expect(live).toBeTruthy()
    expect(checkButton().textContent).toBe(button)
    expect(checkButton().hasAttribute('disabled')).toBe(disabled)
  })

  it('a manual check is not silent', async () => {
    const { services: s } = await openDialog({ section: 'about' })
    fireEvent.click(checkButton())
    expect(s.updates.check).toHaveBeenCalledWith(false)
  })

  it.each<[string, UpdateState, boolean, string, boolean, string | null]>([
    ['offered', { status: 'available', update, downloaded: false }, false, 'Download and install', false, null],
    [
      'downloaded, batch over',
      { status: 'available', update, downloaded: true },
      false,
      'Install and restart',
      false,
      null,
    ],
    [
      'downloaded, batch busy',
      { status: 'available', update, downloaded: true },
      true,
      'Install and restart',
      true,
      null,
    ],
    [
      'downloading without a size',
      { status: 'downloading', update, progress: { downloaded: 1536, total: null } },
      true,
      'Downloading…',
      true,
      'Downloading… 1.5 KB',
    ],
    [
      'downloading with a size',
      { status: 'downloading', update, progress: { downloaded: 5_242_880, total: 10_485_760 } },
      false,
      'Downloading…',
      true,
      'Downloading… 50% · 5 MB of 10 MB',
    ],
    ['installing', { status: 'installing', update }, false, 'Installing…', true, null],
    [
      'a failed install',
      { status: 'error', message: "The installer couldn't be started: no", during: 'install', update },
      false,
      'Try again',
      false,
      null,
    ],
  ])('the update panel, %s', async (_, state, busy, label, disabled, progress) => {
    const { services: s } = await openDialog({ section: 'about', updates: state, busy })
    const panel = screen.getByRole('region', { name: 'Update to version 0.2.0' })
    const button = within(panel).getByRole('button')
    expect(button.textContent).toBe(label)
    expect(button.hasAttribute('disabled')).toBe(disabled)
    expect(within(panel).getByRole('region', { name: 'Release notes' }).textContent).toBe('Faster.\nSafer.')
    expect(panel.textContent).toContain('You have 0.1.0')
    const busyHint = panel.textContent!.includes('A scan or sync is running. Installing closes the app')
    expect(busyHint).toBe(busy && state.status !== 'downloading' && state.status !== 'installing')
    if (progress) expect(panel.textContent).toContain(progress)
    if (state.status === 'error') expect(within(panel).getByRole('alert').textContent).toBe(state.message)
    if (state.status === 'installing') {
      expect(panel.textContent).toContain(
        'Starting the installer. The app closes now and restarts when the update is installed.',
      )
    }
    if (!disabled) {
      fireEvent.click(button)
      expect(s.updates.install).toHaveBeenCalled()
    }
  })

  it('shows no update panel after a failed check', async () => {
    await openDialog({ section: 'about', updates: { status: 'error', message: 'x', during: 'check', update: null } })
    expect(screen.queryByTestId('update-panel')).toBeNull()
  })

  it('opens the website and the repository through the opener', async () => {
    const opened: string[] = []
    await openDialog({ section: 'about', openUrl: async (url) => void opened.push(url) })
    fireEvent.click(screen.getByRole('button', { name: 'Open website' }))
    fireEvent.click(screen.getByRole('button', { name: 'View on GitHub' }))
    expect(opened).toEqual(['https://corvatek.de', 'https://github.com/corvatek/vellamir'])
  })

  it('a browser that cannot be opened gives an error toast with the reason', async () => {
    render(<Toaster />)
    await openDialog({ section: 'about', openUrl: () => Promise.reject(new Error('No default browser is set.')) })
    fireEvent.click(screen.getByRole('button', { name: 'Open website' }))
    expect(await screen.findByText("Couldn't open the browser")).toBeTruthy()
    expect(await screen.findByText('No default browser is set.')).toBeTruthy()
  })

  it('tells what it runs on', async () => {
    await openDialog({ section: 'about' })
    const rows = [...screen.getByTestId('under-the-hood').querySelectorAll('dt')].map(
      (dt) => `${dt.textContent}=${dt.nextElementSibling?.textContent}`,
    )
    expect(rows).toEqual([
      'Shell=GTK 3.24.38 · WebKitGTK 2.44.1',
      'WebView=WebKit 605.1.15',
      'Logical CPUs=12',
      'Auto threads=12 (max. 32 when fixed)',
    ])
  })
})
