// The page's start: services first (theme hint, settings store, theme
// controller), then the main screen, which loads the saved project list and
// shows it. Until the projects screen exists the list is a plain list of
// names.
import { StrictMode, useEffect, useState, useSyncExternalStore } from 'react'
import { createRoot } from 'react-dom/client'
import { toast } from 'sonner'
import { App } from './app'
import { Card } from './components/ui/card'
import { Spinner } from './components/ui/spinner'
import { transportKind } from './lib/bridge'
import { type ProjectRecord, displayName } from './lib/records'
import { type ProjectList, type StartupNotices, appServices, pageProjectList } from './lib/startup'
import { installStartupTestHooks } from './lib/startup-test-hooks'
import { schedulePageUpdateCheck } from './settings/page-updates'
import { SettingsHost } from './settings/settings-host'

// Both stay until the user dismisses them.
export const toastNotices: StartupNotices = {
  loadFailed: (title, description) => toast.error(title, { description, duration: Infinity }),
  fileKept: (title, description) => toast.warning(title, { description, duration: Infinity }),
}

function useProjectList(list: ProjectList) {
  const state = useSyncExternalStore(list.subscribe, list.get)
  useEffect(() => {
    void list.start()
  }, [list])
  return state
}

function LoadingProjects() {
  return (
    <div role="status" className="flex items-center justify-center gap-2 py-16 text-sm text-muted-foreground">
      <Spinner />
      Loading projects…
    </div>
  )
}

function ProjectNames({ projects }: { projects: ProjectRecord[] }) {
  return (
    <Card className="mx-auto max-w-2xl px-5 py-4">
      <h2 className="mb-2 text-sm font-semibold">Projects</h2>
      {projects.length === 0 ? (
        <p className="text-sm text-muted-foreground">No projects yet</p>
      ) : (
        <ul data-testid="project-names" className="space-y-1 text-sm">
          {projects.map((project) => (
            <li key={project.id}>{displayName(project)}</li>
          ))}
        </ul>
      )}
    </Card>
  )
}

export function MainScreen({ list }: { list: ProjectList }) {
  const { loaded, projects } = useProjectList(list)
  const [settings, setSettings] = useState<{ open: boolean; section?: string }>({ open: false })
  useEffect(() => {
    if (loaded) return schedulePageUpdateCheck(() => setSettings({ open: true, section: 'about' }))
  }, [loaded])
  return (
    <>
      <App
        body={loaded ? <ProjectNames projects={projects} /> : <LoadingProjects />}
        onOpenSettings={() => setSettings({ open: true })}
      />
      <SettingsHost open={settings.open} section={settings.section} onOpenChange={(open) => setSettings({ open })} />
    </>
  )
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
