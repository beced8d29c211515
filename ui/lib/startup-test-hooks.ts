// End-to-end tests set up the page's state directly, without going through
// the screens: under the test bridge only (never in the window) the
// project list, the settings store, the theme controller and persistence
// are reachable as window.__vellamirTestApp.
import { newId } from './ids'
import { type ProjectRecord, fallbackDefaultScope } from './records'
import type { AppServices, ProjectList } from './startup'

export interface StartupTestHooks {
  services: AppServices
  projects(): ProjectRecord[]
  loaded(): boolean
  // Appends a project as the editor would; returns it.
  addProject(fields?: Partial<ProjectRecord>): ProjectRecord
}

declare global {
  interface Window {
    __vellamirTestApp?: StartupTestHooks
  }
}

export function installStartupTestHooks(services: AppServices, list: ProjectList): void {
  window.__vellamirTestApp = {
    services,
    projects: () => list.get().projects,
    loaded: () => list.get().loaded,
    addProject(fields = {}) {
      const project: ProjectRecord = {
        id: newId(),
        name: '',
        source: null,
        target: null,
        scope: list.get().loaded ? { ...list.get().defaultScope } : fallbackDefaultScope(),
        targetAck: false,
        lastRun: null,
        ...fields,
      }
      list.setProjects((current) => [...current, project])
      return project
    },
  }
}
