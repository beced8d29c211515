// The application's home: the header, the project list (or a batch's
// screen in its place), the footer bar that starts batches, and the
// project editor.
//
// The main screen owns: the project list (through ui/lib's ProjectList,
// which saves it), the ticked projects, the shut-down flag, the refresh
// counter, the editor's session and the folder inspection cache. Where the
// batch and the settings dialog plug in is described in main-screen-seams.ts.
import { CircleX, LoaderCircle, Plus, X } from 'lucide-react'
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react'
import { toast } from 'sonner'
import { App } from './app'
import { Button } from '../components/ui/button'
import { Spinner } from '../components/ui/spinner'
import { ProjectEditor } from '../editor/project-editor'
import { announcePolitely } from '../lib/announcer'
import { errorText, inspectProject, removeSchedule, setSchedule, type ProjectInfo } from '../lib/client'
import { type OutsideRunMap, type OutsideRunStore, createOutsideRunStore } from '../lib/project/outside-runs'
import { returnFocus, SCREEN_HEADING_SELECTOR } from '../lib/focus-return'
import { SettingsReadOnlyError } from '../lib/persistence'
import { throttledSubscribe } from '../lib/throttle'
import { type ProjectRecord, displayName } from '../lib/records'
import type { CommitResult, ProjectList as ProjectListStore } from '../lib/startup'
import { isBusy } from '../batch/batch-state'
import { FooterBar } from '../projects/footer-bar'
import { DeleteProjectDialog } from '../components/project/delete-project-dialog'
import { createInspectionCache } from '../lib/project/inspection-cache'
import { type ProjectRowModel, footerModel, projectRows, reuseRows, selectionCounts } from '../projects/list-model'
import {
  type BatchHost,
  type BatchPhase,
  type SettingsDialogComponent,
  type UseBatch,
  isBatchShown,
  onOpenSettings,
  useNoBatch,
} from './main-screen-seams'
import { EmptyProjects, LIST_HEADING_ID, ProjectList } from '../projects/project-list'
import { duplicateProject, newProject, replaceOrInsertProject } from '../lib/project/project-operations'
import type { RowActions } from '../projects/project-row'
import { useClock } from '../projects/use-clock'
import { type UndoController, UndoDialog, undoTexts } from '../undo'
import { pageUndoController } from './page-undo'
import { ScheduleDialog, type ScheduleRequest, scheduleSummary, withSchedule } from '../schedule'

const CACHE_REDRAW_MS = 100

export interface EditorSession {
  project: ProjectRecord
  isNew: boolean
  // A duplicate goes right after the project it was made from.
  afterId: string | null
  // Grows with every opening, so each opening starts afresh.
  opening: number
}

export interface MainScreenProps {
  list: ProjectListStore
  useBatch?: UseBatch
  SettingsDialog?: SettingsDialogComponent
  inspect?: (path: string) => Promise<ProjectInfo>
  // Undo of a project's last sync; the page's own unless a test gives one.
  undo?: UndoController
  // Runs made with the window closed; the core's unless a test gives one.
  outsideRuns?: OutsideRunStore
  removeSchedule?: (projectId: string) => Promise<void>
}

function LoadingProjects() {
  return (
    <div role="status" className="flex items-center justify-center gap-2 py-16 text-sm text-muted-foreground">
      <Spinner />
      Loading projects…
    </div>
  )
}

function BatchError({ error, onDismiss }: { error: string; onDismiss(): void }) {
  return (
    <div
      role="alert"
      className="mx-auto mb-4 flex max-w-5xl items-start gap-3 rounded-xl border border-tone-destructive/40 bg-tone-destructive-soft px-4 py-3 text-tone-destructive"
    >
      <CircleX aria-hidden="true" className="mt-0.5 size-5 shrink-0" />
      <div className="min-w-0 flex-1">
        <h2 className="text-sm font-semibold">Something went wrong</h2>
        <p className="text-sm break-words">{error}</p>
      </div>
      <Button
        variant="ghost"
        size="icon"
        className="size-8 text-tone-destructive"
        aria-label="Dismiss error"
        onClick={onDismiss}
      >
        <X />
      </Button>
    </div>
  )
}

function HeaderActions({ phase, canAdd, onAdd }: { phase: BatchPhase; canAdd: boolean; onAdd(): void }) {
  if (isBusy({ phase })) {
    return (
      <span className="inline-flex items-center gap-1.5 rounded-full bg-tone-info-soft px-3 py-1 text-xs font-medium text-tone-info">
        <LoaderCircle aria-hidden="true" className="size-3.5 animate-spin" />
        {phase === 'syncing' ? 'Syncing' : 'Scanning'}
      </span>
    )
  }
  if (!canAdd) return null
  return (
    <Button onClick={onAdd}>
      <Plus />
      Add project
    </Button>
  )
}

const notSavedDescription = new SettingsReadOnlyError().message

function useProjectListState(list: ProjectListStore) {
  const state = useSyncExternalStore(list.subscribe, list.get)
  useEffect(() => {
    void list.start()
  }, [list])
  return state
}

// The row models, reusing those that did not change.
function useRows(
  projects: ProjectRecord[],
  entries: ReturnType<ReturnType<typeof createInspectionCache>['get']>,
  now: number,
  outside: OutsideRunMap,
) {
  const previous = useRef<ProjectRowModel[]>([])
  return useMemo(() => {
    previous.current = reuseRows(previous.current, projectRows(projects, entries, now, outside))
    return previous.current
  }, [projects, entries, now, outside])
}

export function MainScreen({
  list,
  useBatch = useNoBatch,
  SettingsDialog,
  inspect = inspectProject,
  undo: givenUndo,
  outsideRuns: givenOutsideRuns,
  removeSchedule: removeProjectSchedule = removeSchedule,
}: MainScreenProps) {
  const [undo] = useState(() => givenUndo ?? pageUndoController())
  const [outsideRuns] = useState(() => givenOutsideRuns ?? createOutsideRunStore())
  const { loaded, projects, defaultScope } = useProjectListState(list)
  const [shutDownAfter, setShutDownAfter] = useState(false)
  const [refreshCount, setRefreshCount] = useState(0)
  const [editor, setEditor] = useState<EditorSession | null>(null)
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => new Set())
  const [deletingId, setDeletingId] = useState<string | null>(null)
  const [scheduling, setScheduling] = useState<ScheduleRequest | null>(null)
  const [settings, setSettings] = useState<{ open: boolean; section?: string }>({ open: false })
  const openings = useRef(0)
  const bodyRef = useRef<HTMLElement>(null)
  const now = useClock()

  const refresh = useCallback(() => setRefreshCount((count) => count + 1), [])
  const host = useMemo<BatchHost>(
    () => ({
      getProjects: () => list.get().projects,
      updateProjects: (update) => list.setProjects(update),
      refresh,
      shutDownAfter,
      setShutDownAfter,
    }),
    [list, refresh, shutDownAfter],
  )
  const batch = useBatch(host)
  const shown = isBatchShown(batch.phase)

  // ---- Folder inspection ----
  const [cache] = useState(() => createInspectionCache({ inspect }))
  useEffect(() => () => cache.dispose(), [cache])
  // Hundreds of folders answer in quick succession: redraw at a calmer pace.
  const subscribeCache = useMemo(() => throttledSubscribe(cache.subscribe, CACHE_REDRAW_MS), [cache])
  const entries = useSyncExternalStore(subscribeCache, cache.get)
  const paths = useMemo(
    () => (shown ? [] : projects.flatMap((p) => [p.source, p.target]).filter((path): path is string => path !== null)),
    [projects, shown],
  )
  useEffect(() => cache.setInput(paths, refreshCount), [cache, paths, refreshCount])

  // ---- Runs outside the window ----
  // Asked whenever the folders are (the list shows, a batch or undo ends,
  // the window regains the focus): one call for the whole list.
  const outside = useSyncExternalStore(outsideRuns.subscribe, outsideRuns.get)
  const projectIds = useMemo(() => (shown ? '' : projects.map((project) => project.id).join('\n')), [projects, shown])
  useEffect(() => {
    if (projectIds !== '') outsideRuns.refresh(projectIds.split('\n'))
  }, [outsideRuns, projectIds, refreshCount])

  const busy = isBusy(batch)
  const busyRef = useRef(busy)
  busyRef.current = busy
  useEffect(() => {
    const onFocus = () => {
      if (!busyRef.current) refresh()
    }
    window.addEventListener('focus', onFocus)
    return () => window.removeEventListener('focus', onFocus)
  }, [refresh])

  // ---- Focus follows the batch's screens ----
  const lastPhase = useRef<BatchPhase | null>(null)
  useEffect(() => {
    const previous = lastPhase.current
    lastPhase.current = batch.phase
    if (previous === null || previous === batch.phase) return
    const body = bodyRef.current
    if (body) body.scrollTop = 0
    const heading =
      body?.querySelector<HTMLElement>(SCREEN_HEADING_SELECTOR) ?? document.getElementById(LIST_HEADING_ID)
    heading?.focus({ preventScroll: true })
  }, [batch.phase])

  // Asked for by the user: the Refresh button and F5. A reload is never
  // what F5 means here (it would lose a batch).
  const userRefresh = useCallback(() => {
    if (busyRef.current) return
    refresh()
    announcePolitely('Checking the folders again')
  }, [refresh])
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'F5') return
      event.preventDefault()
      if (!event.repeat) userRefresh()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [userRefresh])

  useEffect(() => onOpenSettings((section) => setSettings({ open: true, section })), [])

  // ---- Undo ----
  useEffect(
    () =>
      undo.whenFinished(({ request, result, counts, record }) => {
        list.setProjects((current) =>
          current.map((project) => (project.id === request.projectId ? { ...project, lastRun: record } : project)),
        )
        const shown = undoTexts.resultToast(result, counts)
        if (shown.kind === 'success') toast.success(shown.title, { description: shown.description })
        else toast.warning(shown.title, { description: shown.description })
        refresh()
      }),
    [list, refresh, undo],
  )

  // ---- Rows, selection, footer ----
  const rows = useRows(projects, entries, now, outside)
  const checking = useMemo(() => [...entries.values()].some((entry) => entry.loading), [entries])
  const selection = useMemo(() => selectionCounts(rows, ticked), [rows, ticked])
  const footer = footerModel(selection, shutDownAfter)

  const latest = useRef({ projects, batch, selection })
  latest.current = { projects, batch, selection }

  const openEditor = useCallback((project: ProjectRecord, isNew: boolean, afterId: string | null = null) => {
    openings.current += 1
    setEditor({ project, isNew, afterId, opening: openings.current })
  }, [])
  const addProject = useCallback(() => openEditor(newProject(list.get().defaultScope), true), [list, openEditor])

  const actions = useMemo<RowActions>(() => {
    const find = (id: string) => latest.current.projects.find((project) => project.id === id)
    return {
      toggle: (id, on) =>
        setTicked((current) => {
          const next = new Set(current)
          if (on) next.add(id)
          else next.delete(id)
          return next
        }),
      edit: (id) => {
        const project = find(id)
        if (project) openEditor(project, false)
      },
      duplicate: (id) => {
        const project = find(id)
        if (project) openEditor(duplicateProject(project, latest.current.projects), true, id)
      },
      askDelete: (id) => setDeletingId(id),
      sync: (id, autoSync) => latest.current.batch.start([id], autoSync),
      schedule: (id) => {
        const project = find(id)
        if (project) setScheduling({ projectId: id, name: displayName(project), schedule: project.schedule })
      },
      undoMenu: undo,
      undoLast: (id) => {
        const project = find(id)
        if (project?.target) undo.start({ projectId: id, name: displayName(project), target: project.target })
      },
    }
  }, [openEditor, undo])

  const setAllTicked = useCallback(
    (on: boolean) => setTicked(on ? new Set(latest.current.projects.map((project) => project.id)) : new Set()),
    [],
  )

  const reportReadOnly = (result: CommitResult) => {
    if (result === 'readOnly') toast.warning("This change isn't saved", { description: notSavedDescription })
  }

  const saveProject = async (record: ProjectRecord) => {
    const session = editor
    try {
      const result = await list.commit((current) => replaceOrInsertProject(current, record, session?.afterId ?? null))
      if (session?.isNew) toast.success('Project added', { description: displayName(record) })
      reportReadOnly(result)
    } catch (error) {
      toast.error("Couldn't save the project", { description: errorText(error) })
      throw error
    }
    setEditor(null)
    refresh()
  }

  const deleteProject = async (id: string) => {
    const project = list.get().projects.find((candidate) => candidate.id === id)
    if (!project) return
    try {
      reportReadOnly(await list.commit((current) => current.filter((candidate) => candidate.id !== id)))
    } catch (error) {
      toast.error("Couldn't delete the project", { description: errorText(error) })
      return
    }
    setTicked((current) => {
      if (!current.has(id)) return current
      const next = new Set(current)
      next.delete(id)
      return next
    })
    setEditor((current) => (current?.project.id === id ? null : current))
    refresh()
    // Its timer must not go on syncing a project the list no longer has.
    removeProjectSchedule(id).catch((error: unknown) =>
      toast.warning("Couldn't remove the project's schedule", { description: errorText(error) }),
    )
    // The focus may go with the row (its menu's button had it back from the
    // confirmation): once the row is gone, the list takes it.
    setTimeout(() => returnFocus(null), 0)
    toast.success('Project deleted', { description: displayName(project) })
  }

  const deleting = deletingId === null ? undefined : projects.find((project) => project.id === deletingId)

  let body
  if (shown) body = batch.screen
  else if (!loaded) body = <LoadingProjects />
  else if (projects.length === 0) body = <EmptyProjects onAdd={addProject} />
  else
    body = (
      <ProjectList
        rows={rows}
        ticked={ticked}
        now={now}
        actions={actions}
        setAllTicked={setAllTicked}
        onRefresh={userRefresh}
        checking={checking}
      />
    )

  return (
    <>
      <App
        bodyRef={bodyRef}
        headerActions={
          <HeaderActions phase={batch.phase} canAdd={!shown && loaded && projects.length > 0} onAdd={addProject} />
        }
        onOpenSettings={() => setSettings({ open: true })}
        body={
          <>
            {batch.phase === 'error' && batch.error !== null && (
              <BatchError error={batch.error} onDismiss={batch.close} />
            )}
            {body}
          </>
        }
        footer={
          !shown && loaded && projects.length > 0 ? (
            <FooterBar
              model={footer}
              shutDownAfter={shutDownAfter}
              setShutDownAfter={setShutDownAfter}
              start={(autoSync) => batch.start(latest.current.selection.chosenIds, autoSync)}
            />
          ) : null
        }
      />
      {editor !== null && (
        <ProjectEditor
          key={editor.opening}
          project={editor.project}
          isNew={editor.isNew}
          defaultScope={defaultScope}
          otherProjects={projects.filter((project) => project.id !== editor.project.id)}
          refreshCount={refreshCount}
          inspect={inspect}
          comparePathOf={(path) => entries.get(path)?.info?.comparePath || undefined}
          onSave={saveProject}
          onDelete={(id) => void deleteProject(id)}
          onCancel={() => {
            // The editor may have shown the folders as they are now: so does the list.
            setEditor(null)
            refresh()
          }}
        />
      )}
      <UndoDialog controller={undo} />
      <ScheduleDialog
        request={scheduling}
        save={async (request, schedule) => {
          const answer = await setSchedule(request.projectId, request.name, schedule ?? { kind: 'off' })
          reportReadOnly(await list.commit((current) => withSchedule(current, request.projectId, schedule)))
          return answer
        }}
        onClose={(saved) => {
          const request = scheduling
          setScheduling(null)
          if (saved && request) {
            toast.success(saved.schedule === null ? 'Schedule turned off' : 'Schedule saved', {
              description: `${request.name}: ${scheduleSummary(saved.schedule)}`,
            })
          }
        }}
      />
      <DeleteProjectDialog
        name={deleting ? displayName(deleting) : null}
        onOpenChange={(open) => !open && setDeletingId(null)}
        onConfirm={() => {
          if (deletingId !== null) void deleteProject(deletingId)
          setDeletingId(null)
        }}
      />
      {SettingsDialog && (
        <SettingsDialog
          open={settings.open}
          section={settings.section}
          busy={busy}
          onOpenChange={(open) => setSettings((current) => ({ ...current, open }))}
        />
      )}
    </>
  )
}
