// The page's start: services first (theme hint, settings store, theme
// controller), then the main screen, which loads the saved project list and
// shows it.
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import { toast } from 'sonner'
import { transportKind } from './lib/bridge'
import { type StartupNotices, appServices, pageProjectList } from './lib/startup'
import { installStartupTestHooks } from './lib/startup-test-hooks'
import { MainScreen } from './projects/main-screen'

// Both stay until the user dismisses them.
export const toastNotices: StartupNotices = {
  loadFailed: (title, description) => toast.error(title, { description, duration: Infinity }),
  fileKept: (title, description) => toast.warning(title, { description, duration: Infinity }),
}

export function startApp(root: HTMLElement): void {
  const services = appServices()
  const list = pageProjectList(toastNotices)
  try {
    if (transportKind() === 'http') installStartupTestHooks(services, list)
  } catch {
    // No transport: nothing to drive.
  }
  createRoot(root).render(
    <StrictMode>
      <MainScreen list={list} />
    </StrictMode>,
  )
}
