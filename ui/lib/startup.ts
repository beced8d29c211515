// Start-up: the theme hint, the settings store and the theme controller,
// then the default scope and the saved project list, in that order. The
// settings store's load waits on the project list (the writable latch), so
// the app settings are only ever read from a file whose projects were read.

import { defaultScope as askDefaultScope, backupSettings, errorText, prepareSettings } from './client'
import { createListeners } from './shared-value'
import { type Persistence, SaveGate, createPersistence } from './persistence'
import {
  DEFAULT_APP_SETTINGS,
  type ProjectRecord,
  type SyncScope,
  type ThemePreference,
  fallbackDefaultScope,
  isValidScope,
  normalizeScope,
} from './records'
import { type SettingsStore, createSettingsStore } from './settings-store'
import { openStore } from './shell'
import {
  type ThemeController,
  type ThemeEnvironment,
  applyThemeHint,
  createThemeController,
  followSettingsStore,
  pageThemeEnvironment,
} from './theme'

export const LOAD_FAILED_TITLE = "Couldn't load the saved projects"
export const FILE_KEPT_TITLE = "The settings file couldn't be read"

export function loadFailedDescription(error: string): string {
  return `${error} The settings file is left untouched: changes made now won't be saved. Restart the app to try again.`
}

export function fileKeptDescription(path: string): string {
  return `It was kept as ${path}. Starting with an empty project list.`
}

export interface AppServices {
  persistence: Persistence
  settingsStore: SettingsStore
  themeController: ThemeController
}

// The hint decides the first theme; the store starts with all defaults but
// that theme and begins loading at once.
export function startServices(
  hint: ThemePreference,
  persistence: Persistence,
  themeEnvironment: ThemeEnvironment,
): AppServices {
  const settingsStore = createSettingsStore({
    initial: { ...DEFAULT_APP_SETTINGS, theme: hint },
    read: () => persistence.loadAppSettings(),
    write: (record) => persistence.saveAppSettings(record),
  })
  const themeController = createThemeController(hint, themeEnvironment)
  followSettingsStore(settingsStore, themeController)
  void settingsStore.load()
  return { persistence, settingsStore, themeController }
}

let services: AppServices | null = null

// The page's services, started on first use.
export function appServices(): AppServices {
  if (!services) {
    const persistence = createPersistence({ prepareSettings, backupSettings, openStore })
    services = startServices(applyThemeHint(), persistence, pageThemeEnvironment())
  }
  return services
}

// ---- The project list ------------------------------------------------------

export interface StartupNotices {
  // The file could not be read: it stays untouched for this run.
  loadFailed(title: string, description: string): void
  // The old file was kept aside under another name.
  fileKept(title: string, description: string): void
}

export interface ProjectListStart {
  defaultScope: SyncScope
  projects: ProjectRecord[]
  // False when the saved list could not be read; nothing is saved then.
  writable: boolean
}

export async function obtainDefaultScope(ask: () => Promise<unknown>): Promise<SyncScope> {
  try {
    const answer = await ask()
    if (!isValidScope(answer)) throw new Error(`The default scope is not a scope: ${JSON.stringify(answer)}`)
    return normalizeScope(answer)
  } catch (error) {
    console.warn('Could not get the default scope:', error)
    return fallbackDefaultScope()
  }
}

export interface ProjectListDeps {
  persistence: Persistence
  settingsStore: SettingsStore
  defaultScope(): Promise<unknown>
  notices: StartupNotices
}

// The default scope, then the saved list. Never rejects.
export async function startProjectList(deps: ProjectListDeps): Promise<ProjectListStart> {
  const scope = await obtainDefaultScope(deps.defaultScope)
  try {
    const loaded = await deps.persistence.loadProjects(scope)
    if (deps.settingsStore.status() === 'failed') void deps.settingsStore.load()
    if (loaded.keptPath !== null) deps.notices.fileKept(FILE_KEPT_TITLE, fileKeptDescription(loaded.keptPath))
    return { defaultScope: scope, projects: loaded.projects, writable: true }
  } catch (error) {
    console.warn('Could not load projects:', error)
    deps.notices.loadFailed(LOAD_FAILED_TITLE, loadFailedDescription(errorText(error)))
    return { defaultScope: scope, projects: [], writable: false }
  }
}

// ---- The list the main screen keeps ----------------------------------------

export interface ProjectListState {
  loaded: boolean
  projects: ProjectRecord[]
  defaultScope: SyncScope
}

export type CommitResult = 'saved' | 'readOnly'

export interface ProjectList {
  get(): ProjectListState
  subscribe(listener: () => void): () => void
  // Asks for the default scope, loads the saved list and settles the
  // writable latch, once however often it is called.
  start(): Promise<void>
  // Every change after loading is saved, unless the list failed to load.
  setProjects(update: ProjectRecord[] | ((current: ProjectRecord[]) => ProjectRecord[])): void
  // A change the user made and must not lose: the list is written to the
  // file at once, and shows the change only when that worked. A failed
  // write rejects and leaves the list as it was. After a failed load the
  // change applies in memory only ('readOnly').
  commit(update: (current: ProjectRecord[]) => ProjectRecord[]): Promise<CommitResult>
}

export function createProjectList(deps: ProjectListDeps): ProjectList {
  let state: ProjectListState = { loaded: false, projects: [], defaultScope: fallbackDefaultScope() }
  let starting: Promise<void> | null = null
  let saves: Promise<void> = Promise.resolve()
  const gate = new SaveGate()
  const listeners = createListeners()

  function publish(next: ProjectListState): void {
    state = next
    listeners.notify()
  }

  // One after another: a slower earlier save must never land last.
  function queueSave(list: ProjectRecord[], flush: boolean): Promise<void> {
    const saving = saves.then(() => deps.persistence.saveProjects(list, { flush }))
    saves = saving.catch(() => {})
    return saving
  }

  function changed(next: ProjectListState): void {
    publish(next)
    if (!gate.shouldSave()) return
    queueSave(next.projects, false).catch((error: unknown) => {
      console.warn('Could not save projects:', error)
    })
  }

  return {
    get: () => state,
    subscribe: listeners.subscribe,
    start() {
      starting ??= startProjectList(deps).then((started) => {
        if (started.writable) gate.loaded()
        changed({ loaded: true, projects: started.projects, defaultScope: started.defaultScope })
      })
      return starting
    },
    setProjects(update) {
      const projects = typeof update === 'function' ? update(state.projects) : update
      if (projects === state.projects) return
      changed({ ...state, projects })
    },
    async commit(update) {
      if (!state.loaded) throw new Error('The project list has not loaded yet.')
      if (gate.state === 'off') {
        changed({ ...state, projects: update(state.projects) })
        return 'readOnly'
      }
      const before = state.projects
      const next = update(before)
      await queueSave(next, true)
      // Something else changed the list meanwhile: apply the change to that
      // list and save it the usual way.
      if (state.projects === before) publish({ ...state, projects: next })
      else changed({ ...state, projects: update(state.projects) })
      return 'saved'
    },
  }
}

let pageList: ProjectList | null = null

// The page's projects as they are now (none before the list is made).
export function pageProjects(): readonly ProjectRecord[] {
  return pageList?.get().projects ?? []
}

// The page's project list, bound to the page's services.
export function pageProjectList(notices: StartupNotices): ProjectList {
  if (!pageList) {
    const { persistence, settingsStore } = appServices()
    pageList = createProjectList({ persistence, settingsStore, defaultScope: askDefaultScope, notices })
  }
  return pageList
}
