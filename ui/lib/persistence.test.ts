import { type Mock, afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  type KeyValueStore,
  type PersistenceDeps,
  SaveGate,
  SettingsReadOnlyError,
  createPersistence,
} from './persistence'
import type { ProjectRecord, SyncScope } from './records'

const defaultScope: SyncScope = { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] }

// An in-memory store that records every change made to it.
class FakeStore implements KeyValueStore {
  readonly data: Map<string, unknown>
  readonly changes: string[] = []
  saves = 0
  failSet = false

  constructor(initial: Record<string, unknown> = {}) {
    this.data = new Map(Object.entries(structuredClone(initial)))
  }
  async has(key: string) {
    return this.data.has(key)
  }
  async get(key: string) {
    return structuredClone(this.data.get(key))
  }
  async set(key: string, value: unknown) {
    if (this.failSet) throw new Error('store refused')
    this.changes.push(`set ${key}`)
    this.data.set(key, structuredClone(value))
  }
  async delete(key: string) {
    this.changes.push(`delete ${key}`)
    return this.data.delete(key)
  }
  async save() {
    this.saves++
  }
  snapshot() {
    return Object.fromEntries(this.data)
  }
}

interface FakeDeps extends PersistenceDeps {
  prepareSettings: Mock<PersistenceDeps['prepareSettings']>
  backupSettings: Mock<PersistenceDeps['backupSettings']>
  openStore: Mock<PersistenceDeps['openStore']>
}

function setup(initial: Record<string, unknown> = {}, overrides: Partial<FakeDeps> = {}) {
  const store = new FakeStore(initial)
  let counter = 0
  const deps: FakeDeps = {
    prepareSettings: vi.fn(async () => null),
    backupSettings: vi.fn(async () => '/cfg/settings.json.bak-1700000000000'),
    openStore: vi.fn(async () => store),
    newId: () => `new-${++counter}`,
    ...overrides,
  }
  return { store, deps, persistence: createPersistence(deps) }
}

function project(id: string, extra: Partial<ProjectRecord> = {}): ProjectRecord {
  return {
    id,
    name: id,
    source: `/src/${id}`,
    target: `/dst/${id}`,
    scope: { includeRootFiles: true, folders: ['Assets'] },
    targetAck: false,
    lastRun: null,
    ...extra,
  }
}

let warn: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  warn.mockRestore()
})

describe('openSettingsFile', () => {
  it('checks the file before opening it, once per run', async () => {
    const order: string[] = []
    const { deps, persistence } = setup(
      {},
      {
        prepareSettings: vi.fn(async () => {
          order.push('prepare')
          return '/cfg/settings.json.bak-1'
        }),
      },
    )
    deps.openStore.mockImplementation(async (name: string) => {
      order.push(`open ${name}`)
      return new FakeStore()
    })
    const [first, second] = await Promise.all([persistence.openSettingsFile(), persistence.openSettingsFile()])
    await persistence.openSettingsFile()
    expect(order).toEqual(['prepare', 'open settings.json'])
    expect(first).toBe(second)
    expect(first.quarantinePath).toBe('/cfg/settings.json.bak-1')
  })

  it('forgets a failed attempt so that the next call tries again', async () => {
    const { deps, persistence } = setup()
    deps.prepareSettings.mockRejectedValueOnce(new Error("Couldn't check the settings file: boom"))
    await expect(persistence.openSettingsFile()).rejects.toThrow('boom')
    await expect(persistence.openSettingsFile()).resolves.toMatchObject({ quarantinePath: null })
    expect(deps.prepareSettings).toHaveBeenCalledTimes(2)
  })
})

describe('loadProjects: reading and repairing the list', () => {
  it.each<[string, Record<string, unknown>, string[], string[]]>([
    ['a clean list is not written back', { projects: [project('a'), project('b')] }, ['a', 'b'], []],
    [
      'a second element with a taken id gets a fresh one and the list is written once',
      { projects: [project('a'), project('a'), project('b')] },
      ['a', 'new-1', 'b'],
      ['set projects'],
    ],
    [
      'elements that are not objects are dropped',
      { projects: [1, project('a'), null, 'x', [project('b')]] },
      ['a'],
      ['set projects'],
    ],
    ['an element without id gets one', { projects: [{ name: 'n', source: '/s' }] }, ['new-1'], ['set projects']],
    [
      'repairs other than ids and drops are not written back',
      { projects: [{ ...project('a'), source: '  ', targetAck: 'yes' }] },
      ['a'],
      [],
    ],
    ['an empty list stays empty and unwritten', { projects: [] }, [], []],
    ['no projects and no legacy keys: empty and unwritten', { appSettings: {} }, [], []],
  ])('%s', async (_label, file, ids, changes) => {
    const { store, persistence } = setup(file)
    const loaded = await persistence.loadProjects(defaultScope)
    expect(loaded.projects.map((p) => p.id)).toEqual(ids)
    expect(loaded.keptPath).toBeNull()
    expect(store.changes).toEqual(changes)
    if (changes.length > 0) expect(store.data.get('projects')).toEqual(loaded.projects)
  })

  it('reports the path a damaged file was moved to', async () => {
    const { persistence, deps } = setup({}, { prepareSettings: vi.fn(async () => '/cfg/settings.json.bak-5') })
    await expect(persistence.loadProjects(defaultScope)).resolves.toEqual({
      projects: [],
      keptPath: '/cfg/settings.json.bak-5',
    })
    expect(deps.backupSettings).not.toHaveBeenCalled()
  })

  it.each([[{}], [null], ['projects'], [7]])(
    'a projects value %j that is not a list is backed up and reported, and the file stays writable',
    async (value) => {
      const { store, deps, persistence } = setup({ projects: value, appSettings: { theme: 'dark' } })
      await expect(persistence.loadProjects(defaultScope)).resolves.toEqual({
        projects: [],
        keptPath: '/cfg/settings.json.bak-1700000000000',
      })
      expect(deps.backupSettings).toHaveBeenCalledTimes(1)
      expect(store.changes).toEqual([])
      await expect(persistence.loadAppSettings()).resolves.toMatchObject({ theme: 'dark' })
      await persistence.saveProjects([project('a')])
      expect(store.changes).toEqual(['set projects'])
    },
  )

  it('a failed backup of an unusable list makes the file read-only', async () => {
    const { store, persistence } = setup(
      { projects: {} },
      { backupSettings: vi.fn(async () => Promise.reject("Couldn't back up the settings file: disk full")) },
    )
    await expect(persistence.loadProjects(defaultScope)).rejects.toBe("Couldn't back up the settings file: disk full")
    await expect(persistence.saveProjects([project('a')])).rejects.toBeInstanceOf(SettingsReadOnlyError)
    expect(store.changes).toEqual([])
  })
})

describe('loadProjects: legacy migration', () => {
  const legacyProject = (fields: Partial<ProjectRecord>) => ({
    id: 'new-1',
    name: '',
    source: null,
    target: null,
    scope: defaultScope,
    targetAck: false,
    lastRun: null,
    ...fields,
  })

  it.each<[string, Record<string, unknown>, ProjectRecord[]]>([
    ['a source only', { source: 'C:\\Game' }, [legacyProject({ name: 'Game', source: 'C:\\Game' })]],
    ['a target only', { target: '/backup' }, [legacyProject({ target: '/backup' })]],
    [
      'source, target and a scope of its own',
      { source: '/w/Proj/', target: '/b', scope: { includeRootFiles: false, folders: ['Assets', 'assets', 'Temp'] } },
      [
        legacyProject({
          name: 'Proj',
          source: '/w/Proj/',
          target: '/b',
          scope: { includeRootFiles: false, folders: ['Assets'] },
        }),
      ],
    ],
    [
      'only a scope that differs from the default',
      { scope: { includeRootFiles: true, folders: ['Assets'] } },
      [legacyProject({ scope: { includeRootFiles: true, folders: ['Assets'] } })],
    ],
    [
      'only the default scope, in another order and letter case',
      { scope: { includeRootFiles: true, folders: ['projectsettings', 'ASSETS', 'Packages'] } },
      [],
    ],
    ['blank source and target', { source: '  ', target: '' }, []],
    [
      'an invalid legacy scope with a source takes the default scope',
      { source: '/g', scope: { folders: 'Assets' } },
      [legacyProject({ name: 'g', source: '/g' })],
    ],
    ['an invalid legacy scope alone', { scope: 5 }, []],
  ])('%s', async (_label, file, expected) => {
    const { store, persistence } = setup({ ...file, appSettings: { theme: 'light' } })
    const loaded = await persistence.loadProjects(defaultScope)
    expect(loaded.projects).toEqual(expected)
    expect(store.snapshot()).toEqual({ appSettings: { theme: 'light' }, projects: expected })
  })

  it('migrates once: the next run reads the migrated list', async () => {
    const first = setup({ source: '/g' })
    await first.persistence.loadProjects(defaultScope)
    const second = setup(first.store.snapshot())
    const loaded = await second.persistence.loadProjects(defaultScope)
    expect(loaded.projects.map((p) => p.id)).toEqual(['new-1'])
    expect(second.store.changes).toEqual([])
  })

  it('ignores legacy keys beside an existing projects list', async () => {
    const { store, persistence } = setup({ projects: [project('a')], source: '/old' })
    const loaded = await persistence.loadProjects(defaultScope)
    expect(loaded.projects.map((p) => p.id)).toEqual(['a'])
    expect(store.changes).toEqual([])
  })
})

describe('the writable latch', () => {
  it('makes a file that failed to load read-only for the run', async () => {
    const { store, deps, persistence } = setup({ projects: [project('a')] })
    deps.openStore.mockRejectedValueOnce(new Error('The settings file could not be parsed.'))
    await expect(persistence.loadProjects(defaultScope)).rejects.toThrow('could not be parsed')
    // Even a later successful load cannot unlock it.
    await persistence.loadProjects(defaultScope)

    const readOnly = new SettingsReadOnlyError()
    expect(readOnly.message).toBe('The settings file is read-only for this session.')
    await expect(persistence.saveProjects([project('b')])).rejects.toEqual(readOnly)
    await expect(
      persistence.saveAppSettings({ multiThreaded: false, threads: 4, theme: 'dark', keepRuns: 5, keepDays: 30 }),
    ).rejects.toEqual(readOnly)
    await expect(persistence.loadAppSettings()).rejects.toEqual(readOnly)
    await persistence.flushSettingsFile()
    expect(store.changes).toEqual([])
    expect(store.saves).toBe(0)
    expect(warn).toHaveBeenCalledWith('Could not save the settings file:', readOnly)
  })

  it('a failed write-back of a repaired list also makes the file read-only', async () => {
    const { store, persistence } = setup({ projects: [project('a'), project('a')] })
    store.failSet = true
    await expect(persistence.loadProjects(defaultScope)).rejects.toThrow('store refused')
    store.failSet = false
    await expect(persistence.saveProjects([])).rejects.toBeInstanceOf(SettingsReadOnlyError)
  })

  it('holds app-settings reads and all writes until the project list was read', async () => {
    const { store, persistence } = setup({ appSettings: { threads: 50 } })
    const events: string[] = []
    const settings = persistence.loadAppSettings().then((s) => events.push(`settings ${s.threads}`))
    const save = persistence.saveProjects([project('a')]).then(() => events.push('saved'))
    await Promise.resolve()
    expect(events).toEqual([])
    await persistence.loadProjects(defaultScope).then(() => events.push('loaded'))
    await Promise.all([settings, save])
    expect(events[0]).toBe('loaded')
    expect(events.slice(1).sort()).toEqual(['saved', 'settings 32'])
    expect(store.data.get('projects')).toEqual([project('a')])
  })
})

describe('saving', () => {
  it('stores the project list with normalised scopes and fields in order', async () => {
    const { store, persistence } = setup()
    await persistence.loadProjects(defaultScope)
    await persistence.saveProjects([
      { ...project('a'), scope: { includeRootFiles: false, folders: [' Assets ', 'Library'] } },
    ])
    expect(JSON.stringify(store.data.get('projects'))).toBe(
      '[{"id":"a","name":"a","source":"/src/a","target":"/dst/a","scope":{"includeRootFiles":false,"folders":["Assets"]},"targetAck":false,"lastRun":null}]',
    )
  })

  it('stores and reads back the normalised app settings', async () => {
    const { store, persistence } = setup()
    await persistence.loadProjects(defaultScope)
    await expect(persistence.loadAppSettings()).resolves.toEqual({
      multiThreaded: true,
      threads: 'auto',
      theme: 'system',
      keepRuns: 5,
      keepDays: 30,
    })
    await persistence.saveAppSettings({ multiThreaded: false, threads: 12.6, theme: 'dark', keepRuns: 5, keepDays: 30 })
    expect(store.data.get('appSettings')).toEqual({
      multiThreaded: false,
      threads: 13,
      theme: 'dark',
      keepRuns: 5,
      keepDays: 30,
    })
  })

  it('flushes the file only when it was opened, and only logs a failure', async () => {
    const { store, persistence } = setup()
    await persistence.flushSettingsFile()
    expect(store.saves).toBe(0)
    await persistence.loadProjects(defaultScope)
    await persistence.flushSettingsFile()
    expect(store.saves).toBe(1)
    store.save = async () => {
      throw new Error('disk full')
    }
    await expect(persistence.flushSettingsFile()).resolves.toBeUndefined()
    expect(warn).toHaveBeenCalledWith('Could not save the settings file:', new Error('disk full'))
  })
})

describe('the save gate', () => {
  type Step = 'loaded' | 'change'
  it.each<[string, Step[], boolean[]]>([
    ['without a load nothing is ever saved', ['change', 'change', 'change'], [false, false, false]],
    [
      'the just-loaded list is skipped, later changes are saved',
      ['loaded', 'change', 'change', 'change'],
      [false, true, true],
    ],
    [
      'a second load signal does not skip again',
      ['loaded', 'change', 'change', 'loaded', 'change'],
      [false, true, true],
    ],
  ])('%s', (_label, steps, expected) => {
    const gate = new SaveGate()
    const answers: boolean[] = []
    for (const step of steps) {
      if (step === 'loaded') gate.loaded()
      else answers.push(gate.shouldSave())
    }
    expect(answers).toEqual(expected)
  })

  it('moves off, skip-initial, on', () => {
    const gate = new SaveGate()
    expect(gate.state).toBe('off')
    gate.loaded()
    expect(gate.state).toBe('skip-initial')
    gate.shouldSave()
    expect(gate.state).toBe('on')
  })
})
