import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { type KeyValueStore, SettingsReadOnlyError, createPersistence } from './persistence'
import type { ThemePreference } from './records'
import type { SettingsStore } from './settings-store'
import { type StartupNotices, createProjectList, obtainDefaultScope, startProjectList, startServices } from './startup'
import type { ThemeEnvironment } from './theme'

class MapStore implements KeyValueStore {
  readonly data: Map<string, unknown>
  writes = 0
  constructor(initial: Record<string, unknown>) {
    this.data = new Map(Object.entries(initial))
  }
  has = async (key: string) => this.data.has(key)
  get = async (key: string) => this.data.get(key)
  set = async (key: string, value: unknown) => {
    this.writes++
    this.data.set(key, value)
  }
  delete = async (key: string) => {
    this.writes++
    return this.data.delete(key)
  }
  saves = 0
  saveError: Error | null = null
  save = async () => {
    if (this.saveError) throw this.saveError
    this.saves++
  }
}

function themeEnvironment() {
  const applied: string[] = []
  const env: ThemeEnvironment = {
    systemPrefersDark: () => false,
    watchSystem: () => () => {},
    apply: (appearance) => applied.push(appearance),
    writeHint: () => {},
    setFrameTheme: () => {},
  }
  return { env, applied }
}

function recordingNotices() {
  const shown: string[][] = []
  const notices: StartupNotices = {
    loadFailed: (title, description) => shown.push(['error', title, description]),
    fileKept: (title, description) => shown.push(['warning', title, description]),
  }
  return { notices, shown }
}

function start(
  file: Record<string, unknown>,
  options: { hint?: ThemePreference; prepare?: () => Promise<string | null>; open?: () => Promise<KeyValueStore> } = {},
) {
  const store = new MapStore(file)
  const persistence = createPersistence({
    prepareSettings: options.prepare ?? (async () => null),
    backupSettings: async () => '/cfg/settings.json.bak-42',
    openStore: options.open ?? (async () => store),
  })
  const theme = themeEnvironment()
  const services = startServices(options.hint ?? 'system', persistence, theme.env)
  const { notices, shown } = recordingNotices()
  const run = () =>
    startProjectList({
      persistence,
      settingsStore: services.settingsStore,
      defaultScope: async () => ({ includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] }),
      notices,
    })
  return { store, services, theme, shown, run }
}

let warn: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  warn.mockRestore()
})

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('start-up order', () => {
  it('loads the settings only after the project list, and the stored theme wins', async () => {
    const { services, theme, run } = start(
      { projects: [], appSettings: { multiThreaded: false, threads: 8, theme: 'light' } },
      { hint: 'dark' },
    )
    expect(services.settingsStore.status()).toBe('loading')
    expect(services.settingsStore.get()).toEqual({
      multiThreaded: true,
      threads: 'auto',
      theme: 'dark',
      keepRuns: 5,
      keepDays: 30,
    })
    expect(theme.applied).toEqual(['dark'])
    await settle()
    expect(services.settingsStore.status()).toBe('loading')

    const started = await run()
    await settle()
    expect(started.writable).toBe(true)
    expect(services.settingsStore.status()).toBe('ready')
    expect(services.settingsStore.get()).toEqual({
      multiThreaded: false,
      threads: 8,
      theme: 'light',
      keepRuns: 5,
      keepDays: 30,
    })
    expect(theme.applied).toEqual(['dark', 'light'])
  })
})

describe('the project list at start', () => {
  it('returns the repaired list with the normalised default scope', async () => {
    const { run, shown } = start({ projects: [{ id: 'a', name: 'A', source: '/a', target: null }] })
    const started = await run()
    expect(started.projects.map((p) => p.id)).toEqual(['a'])
    expect(started.defaultScope).toEqual({ includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] })
    expect(shown).toEqual([])
  })

  it('warns that a damaged file was kept aside, with its path', async () => {
    const { run, shown } = start({}, { prepare: async () => '/cfg/settings.json.bak-1700000000000' })
    const started = await run()
    expect(started).toMatchObject({ projects: [], writable: true })
    expect(shown).toEqual([
      [
        'warning',
        "The settings file couldn't be read",
        'It was kept as /cfg/settings.json.bak-1700000000000. Starting with an empty project list.',
      ],
    ])
  })

  it('warns with the backup path when projects was not a list', async () => {
    const { run, shown, store } = start({ projects: { a: 1 } })
    await run()
    expect(shown).toEqual([
      [
        'warning',
        "The settings file couldn't be read",
        'It was kept as /cfg/settings.json.bak-42. Starting with an empty project list.',
      ],
    ])
    expect(store.writes).toBe(0)
  })

  it('a file that fails to load gives an error notice, a read-only run and a failed settings load', async () => {
    const { run, shown, services } = start(
      {},
      {
        open: async () => {
          throw 'The settings file could not be read: Permission denied (os error 13).'
        },
      },
    )
    const started = await run()
    await settle()
    expect(started).toMatchObject({ projects: [], writable: false })
    expect(shown).toEqual([
      [
        'error',
        "Couldn't load the saved projects",
        "The settings file could not be read: Permission denied (os error 13). The settings file is left untouched: changes made now won't be saved. Restart the app to try again.",
      ],
    ])
    expect(warn).toHaveBeenCalledWith('Could not load projects:', expect.anything())
    expect(services.settingsStore.status()).toBe('failed')
    expect(warn).toHaveBeenCalledWith('Could not load the settings:', new SettingsReadOnlyError())
    // Settings still change in memory.
    services.settingsStore.update({ theme: 'dark' })
    expect(services.themeController.appearance()).toBe('dark')
  })

  it('starts a failed settings load again once the list has loaded', async () => {
    const { services, run } = start({ projects: [] })
    const load = vi.fn(async () => {})
    const failedStore: SettingsStore = { ...services.settingsStore, status: () => 'failed', load }
    const { notices } = recordingNotices()
    await startProjectList({
      persistence: services.persistence,
      settingsStore: failedStore,
      defaultScope: async () => ({ includeRootFiles: true, folders: [] }),
      notices,
    })
    expect(load).toHaveBeenCalledTimes(1)
    await run()
  })
})

describe('the default scope', () => {
  const fallback = { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] }
  it.each<[string, () => Promise<unknown>, unknown, boolean]>([
    [
      'is normalised',
      async () => ({ includeRootFiles: false, folders: [' Assets ', 'Library'] }),
      { includeRootFiles: false, folders: ['Assets'] },
      false,
    ],
    ['falls back when the call fails', async () => Promise.reject(new Error('bridge down')), fallback, true],
    ['falls back on an answer that is not a scope', async () => ['Assets'], fallback, true],
  ])('%s', async (_label, ask, expected, logged) => {
    await expect(obtainDefaultScope(ask)).resolves.toEqual(expected)
    if (logged) expect(warn).toHaveBeenCalledWith('Could not get the default scope:', expect.anything())
    else expect(warn).not.toHaveBeenCalled()
  })
})

describe('the project list kept by the main screen', () => {
  function listFor(file: Record<string, unknown>, open?: () => Promise<KeyValueStore>) {
    const started = start(file, { open })
    const { notices, shown } = recordingNotices()
    const list = createProjectList({
      persistence: started.services.persistence,
      settingsStore: started.services.settingsStore,
      defaultScope: async () => ({ includeRootFiles: true, folders: ['Assets'] }),
      notices,
    })
    return { ...started, list, shown }
  }
  const project = (id: string) => ({
    id,
    name: id,
    source: null,
    target: null,
    scope: { includeRootFiles: true, folders: ['Assets'] },
    targetAck: false,
    lastRun: null,
  })

  it('sets the list, the scope and the loaded flag together, once', async () => {
    const { list } = listFor({ projects: [project('a')] })
    const seen: string[] = []
    list.subscribe(() => {
      const s = list.get()
      seen.push(`${s.loaded} ${s.projects.length} ${s.defaultScope.folders.join()}`)
    })
    expect(list.get().loaded).toBe(false)
    await Promise.all([list.start(), list.start()])
    expect(seen).toEqual(['true 1 Assets'])
  })

  it('does not write the list it just loaded, then saves every change', async () => {
    const { list, store } = listFor({ projects: [project('a')] })
    await list.start()
    await settle()
    expect(store.writes).toBe(0)
    list.setProjects((current) => [...current, project('b')])
    list.setProjects((current) => current.filter((p) => p.id !== 'a'))
    await settle()
    expect(store.writes).toBe(2)
    expect(store.data.get('projects')).toEqual([project('b')])
  })

  it('after a failed load keeps changes in memory and never saves', async () => {
    const { list, store, shown } = listFor({ projects: [project('a')] }, async () => {
      throw new Error('The settings file could not be read.')
    })
    await list.start()
    list.setProjects((current) => [...current, project('b')])
    await settle()
    expect(list.get().projects.map((p) => p.id)).toEqual(['b'])
    expect(store.writes).toBe(0)
    expect(shown[0][1]).toBe("Couldn't load the saved projects")
  })

  it('commit writes the file at once and shows the change once it is written', async () => {
    const { list, store } = listFor({ projects: [project('a')] })
    await list.start()
    const committing = list.commit((current) => [...current, project('b')])
    expect(list.get().projects.map((p) => p.id)).toEqual(['a'])
    await expect(committing).resolves.toBe('saved')
    expect(list.get().projects.map((p) => p.id)).toEqual(['a', 'b'])
    expect(store.data.get('projects')).toEqual([project('a'), project('b')])
    expect(store.saves).toBe(1)
  })

  it('a commit whose write fails rejects and leaves the list as it was', async () => {
    const { list, store } = listFor({ projects: [project('a')] })
    await list.start()
    store.saveError = new Error('No space left on device (os error 28)')
    await expect(list.commit(() => [])).rejects.toThrow('No space left on device (os error 28)')
    expect(list.get().projects.map((p) => p.id)).toEqual(['a'])
    store.saveError = null
    await expect(list.commit((current) => [...current, project('c')])).resolves.toBe('saved')
    expect(store.data.get('projects')).toEqual([project('a'), project('c')])
  })

  it('a change made while a commit is saving is kept and saved as well', async () => {
    const { list, store } = listFor({ projects: [project('a')] })
    await list.start()
    const committing = list.commit((current) => [...current, project('b')])
    list.setProjects((current) => [...current, project('c')])
    await committing
    await settle()
    expect(list.get().projects.map((p) => p.id)).toEqual(['a', 'c', 'b'])
    expect(store.data.get('projects')).toEqual([project('a'), project('c'), project('b')])
  })

  it('after a failed load a commit applies in memory only', async () => {
    const { list, store } = listFor({ projects: [project('a')] }, async () => {
      throw new Error('The settings file could not be read.')
    })
    await list.start()
    await expect(list.commit((current) => [...current, project('b')])).resolves.toBe('readOnly')
    expect(list.get().projects.map((p) => p.id)).toEqual(['b'])
    expect(store.writes).toBe(0)
    expect(store.saves).toBe(0)
  })

  it('logs a failed save and still saves later changes in order', async () => {
    const { list, services } = listFor({ projects: [] })
    await list.start()
    const saved: string[][] = []
    let calls = 0
    services.persistence.saveProjects = async (projects) => {
      calls++
      if (calls === 1) {
        await new Promise((resolve) => setTimeout(resolve, 20))
        throw new Error('disk full')
      }
      saved.push(projects.map((p) => p.id))
    }
    list.setProjects([project('a')])
    list.setProjects([project('a'), project('b')])
    await new Promise((resolve) => setTimeout(resolve, 40))
    expect(saved).toEqual([['a', 'b']])
    expect(warn).toHaveBeenCalledWith('Could not save projects:', new Error('disk full'))
  })
})
