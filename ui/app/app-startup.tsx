// The page's start: services first (theme hint, settings store, theme
// controller), then the main screen, which loads the saved project list and
// shows it, with the settings dialog and the silent update check.
import { StrictMode, useEffect, useSyncExternalStore } from 'react'
import { createRoot } from 'react-dom/client'
import { toast } from 'sonner'
import { pageTransport } from '../lib/shell'
import { type ProjectList, type StartupNotices, appServices, pageProjectList } from '../lib/startup'
import { installStartupTestHooks } from '../lib/startup-test-hooks'
import { usePageBatch } from './use-page-batch'
import { MainScreen } from './main-screen'
import { openSettings } from './main-screen-seams'
import { schedulePageUpdateCheck } from '../settings/page-updates'
import { SettingsHost } from '../settings/settings-host'

// Both stay until the user dismisses them.
export const toastNotices: StartupNotices = {
  loadFailed: (title, description) => toast.error(title, { description, duration: Infinity }),
  fileKept: (title, description) => toast.warning(title, { description, duration: Infinity }),
}

function PageMainScreen({ list }: { list: ProjectList }) {
  const { loaded } = useSyncExternalStore(list.subscribe, list.get)
  useEffect(() => {
    if (loaded) return schedulePageUpdateCheck(() => openSettings('about'))
  }, [loaded])
  return <MainScreen list={list} SettingsDialog={SettingsHost} useBatch={usePageBatch} />
}

export function startApp(root: HTMLElement): void {
  const services = appServices()
  const list = pageProjectList(toastNotices)
  if (pageTransport() === 'http') installStartupTestHooks(services, list)
  createRoot(root).render(
    <StrictMode>
      <PageMainScreen list={list} />
    </StrictMode>,
  )
}
