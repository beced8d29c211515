// What the settings dialog reads and changes, gathered in one record so
// tests can hand in their own: the app settings, thread and About
// information, the update controller and the opener.
import { useSyncExternalStore } from 'react'
import { type SharedValue } from '../lib/shared-value'
import { type SettingsStore } from '../lib/settings-store'
import { opener } from '../lib/shell'
import { displayName } from '../lib/records'
import { appServices, pageProjects } from '../lib/startup'
import * as client from '../lib/client'
import { pageOperationCounter } from '../batch/batch-controller'
import { type KeptSpaceModel, type KeptSpaceProject, createKeptSpace } from '../undo'
import { type ThreadInfoSource, pageThreadInfo } from '../lib/thread-info'
import { type AboutInfoSource, pageAboutInfo } from './about-info'
import { pageUpdateController } from './page-updates'
import type { UpdateController } from './update-controller'

export interface SettingsServices {
  settingsStore: SettingsStore
  threadInfo: ThreadInfoSource
  aboutInfo: AboutInfoSource
  updates: UpdateController
  openUrl(url: string): Promise<void>
  // The projects whose targets' kept runs are shown, and their space.
  projects(): readonly KeptSpaceProject[]
  keptSpace: KeptSpaceModel
}

let page: SettingsServices | null = null

export function pageSettingsServices(): SettingsServices {
  page ??= {
    settingsStore: appServices().settingsStore,
    threadInfo: pageThreadInfo(),
    aboutInfo: pageAboutInfo(),
    updates: pageUpdateController(),
    openUrl: (url) => opener.openUrl(url),
    projects: () =>
      pageProjects().map((project) => ({ id: project.id, name: displayName(project), target: project.target })),
    keptSpace: createKeptSpace({ client, nextOpId: () => pageOperationCounter.next() }),
  }
  return page
}

export function useAppSettings(store: SettingsStore) {
  const settings = useSyncExternalStore(store.subscribe, store.get)
  const status = useSyncExternalStore(store.subscribe, store.status)
  return { settings, status }
}

export function useShared<T>(value: SharedValue<T>): T {
  return useSyncExternalStore(value.subscribe, value.get)
}

export function useUpdateState(updates: UpdateController) {
  return useSyncExternalStore(updates.subscribe, updates.get)
}
