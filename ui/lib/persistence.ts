// The user's projects and app settings in settings.json.
//
// The file is read through the window shell's key/value store. Two guards
// keep the user's data safe: the core moves a damaged file aside before the
// store opens it, and a one-shot writable latch makes sure that nothing is
// written to a file whose project list could not be read, and that nothing is
// read or written before that list has been read.

import { newId as defaultNewId } from './ids'
import {
  type AppSettings,
  type ProjectRecord,
  type SyncScope,
  folderName,
  isValidScope,
  normalizeAppSettings,
  normalizeScope,
  projectForStorage,
  repairFolderPath,
  repairProject,
  scopesEqual,
} from './records'

export const SETTINGS_FILE = 'settings.json'
export const PROJECTS_KEY = 'projects'
export const APP_SETTINGS_KEY = 'appSettings'
export const LEGACY_KEYS = ['source', 'target', 'scope'] as const

// The key/value store that holds settings.json; it saves by itself shortly
// after each change.
export interface KeyValueStore {
  has(key: string): Promise<boolean>
  get(key: string): Promise<unknown>
  set(key: string, value: unknown): Promise<void>
  delete(key: string): Promise<unknown>
  save(): Promise<void>
}

export interface PersistenceDeps {
  prepareSettings(): Promise<string | null | undefined>
  backupSettings(): Promise<string>
  openStore(fileName: string): Promise<KeyValueStore>
  newId?: () => string
}

export class SettingsUnreadableError extends Error {
  constructor(message = "The saved `projects` value isn't a list.") {
    super(message)
    this.name = 'SettingsUnreadableError'
  }
}

export class SettingsReadOnlyError extends Error {
  constructor() {
    super('The settings file is read-only for this session.')
    this.name = 'SettingsReadOnlyError'
  }
}

export interface OpenedSettings {
  store: KeyValueStore
  // Where prepareSettings moved a damaged file, when it did.
  quarantinePath: string | null
}

export interface LoadedProjects {
  projects: ProjectRecord[]
  // The copy the old file was kept as: moved aside before opening, or backed
  // up because its project list was unusable.
  keptPath: string | null
}

export interface Persistence {
  openSettingsFile(): Promise<OpenedSettings>
  loadProjects(defaultScope: SyncScope): Promise<LoadedProjects>
  // With `flush`, the file is written at once and a failed write rejects.
  saveProjects(list: readonly ProjectRecord[], options?: { flush?: boolean }): Promise<void>
  loadAppSettings(): Promise<AppSettings>
  saveAppSettings(record: AppSettings): Promise<void>
  flushSettingsFile(): Promise<void>
}

// A one-shot flag: the first setting wins, waiters see it once it is set.
class WritableLatch {
  private value: boolean | null = null
  private resolve!: (writable: boolean) => void
  private readonly settled = new Promise<boolean>((resolve) => (this.resolve = resolve))

  set(writable: boolean): void {
    if (this.value !== null) return
    this.value = writable
    this.resolve(writable)
  }

  async waitWritable(): Promise<void> {
    if (!(await this.settled)) throw new SettingsReadOnlyError()
  }
}

export function createPersistence(deps: PersistenceDeps): Persistence {
  const newId = deps.newId ?? (() => defaultNewId())
  const latch = new WritableLatch()
  let opening: Promise<OpenedSettings> | null = null
  let opened: OpenedSettings | null = null

  function openSettingsFile(): Promise<OpenedSettings> {
    if (opening) return opening
    opening = (async () => {
      const quarantinePath = (await deps.prepareSettings()) ?? null
      const store = await deps.openStore(SETTINGS_FILE)
      opened = { store, quarantinePath }
      return opened
    })()
    // A failed attempt is forgotten so that the next call tries again.
    opening.catch(() => {
      opening = null
    })
    return opening
  }

  async function readStoredList(
    store: KeyValueStore,
    stored: unknown,
    defaultScope: SyncScope,
  ): Promise<ProjectRecord[]> {
    if (!Array.isArray(stored)) throw new SettingsUnreadableError()
    const projects: ProjectRecord[] = []
    const taken = new Set<string>()
    let changed = false
    for (const element of stored) {
      const repaired = repairProject(element, defaultScope, newId)
      if (repaired === null) {
        changed = true
        continue
      }
      const project = repaired.project
      changed ||= repaired.freshId
      while (taken.has(project.id)) {
        project.id = newId()
        changed = true
      }
      taken.add(project.id)
      projects.push(project)
    }
    if (changed) await store.set(PROJECTS_KEY, projects.map(projectForStorage))
    return projects
  }

  // The single project of the file's older form, if it held one.
  async function migrateLegacy(store: KeyValueStore, defaultScope: SyncScope): Promise<ProjectRecord[]> {
    const present: string[] = []
    const values: Record<string, unknown> = {}
    for (const key of LEGACY_KEYS) {
      if (await store.has(key)) {
        present.push(key)
        values[key] = await store.get(key)
      }
    }
    if (present.length === 0) return []

    const source = repairFolderPath(values.source)
    const target = repairFolderPath(values.target)
    const legacyScope = isValidScope(values.scope) ? normalizeScope(values.scope) : null
    const projects: ProjectRecord[] = []
    if (source !== null || target !== null || (legacyScope !== null && !scopesEqual(legacyScope, defaultScope))) {
      projects.push({
        id: newId(),
        name: source === null ? '' : folderName(source),
        source,
        target,
        scope: legacyScope ?? normalizeScope(defaultScope),
        targetAck: false,
        lastRun: null,
      })
    }
    // The new list goes in before the old keys go out, so an interrupted
    // migration never loses the project.
    await store.set(PROJECTS_KEY, projects.map(projectForStorage))
    for (const key of present) await store.delete(key)
    return projects
  }

  async function loadProjects(defaultScope: SyncScope): Promise<LoadedProjects> {
    try {
      const { store, quarantinePath } = await openSettingsFile()
      let result: LoadedProjects
      try {
        const projects = (await store.has(PROJECTS_KEY))
          ? await readStoredList(store, await store.get(PROJECTS_KEY), defaultScope)
          : await migrateLegacy(store, defaultScope)
        result = { projects, keptPath: quarantinePath }
      } catch (error) {
        if (!(error instanceof SettingsUnreadableError)) throw error
        // The list is unusable: keep a copy before anything may overwrite it.
        result = { projects: [], keptPath: await deps.backupSettings() }
      }
      latch.set(true)
      return result
    } catch (error) {
      latch.set(false)
      throw error
    }
  }

  async function writableStore(): Promise<KeyValueStore> {
    await latch.waitWritable()
    // The latch is writable only after a successful load, which opened the file.
    return opened!.store
  }

  return {
    openSettingsFile,
    loadProjects,
    async saveProjects(list, options = {}) {
      const store = await writableStore()
      await store.set(PROJECTS_KEY, list.map(projectForStorage))
      if (options.flush) await store.save()
    },
    async loadAppSettings() {
      const store = await writableStore()
      return (await store.has(APP_SETTINGS_KEY))
        ? normalizeAppSettings(await store.get(APP_SETTINGS_KEY))
        : normalizeAppSettings(undefined)
    },
    async saveAppSettings(record) {
      const store = await writableStore()
      await store.set(APP_SETTINGS_KEY, normalizeAppSettings(record))
    },
    async flushSettingsFile() {
      if (opened === null) return
      try {
        const store = await writableStore()
        await store.save()
      } catch (error) {
        console.warn('Could not save the settings file:', error)
      }
    },
  }
}

// ---- Saving the project list after a load ----------------------------------

export type SaveGateState = 'off' | 'skip-initial' | 'on'

// Decides, on each change of the project list, whether to save it: never
// before a successful load, and not the list that was just loaded.
export class SaveGate {
  private current: SaveGateState = 'off'

  get state(): SaveGateState {
    return this.current
  }

  loaded(): void {
    if (this.current === 'off') this.current = 'skip-initial'
  }

  // Called once when loading finishes and on every change of the list after.
  shouldSave(): boolean {
    if (this.current === 'off') return false
    if (this.current === 'skip-initial') {
      this.current = 'on'
      return false
    }
    return true
  }
}
