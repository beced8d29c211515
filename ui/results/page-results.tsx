// The results as the page runs them: sonner toasts, the core's
// shutdown_system, and a hook that gives the main screen's batch the
// notifications to pass to the controller and the countdown dialog to show.
import { type ReactNode, useEffect, useMemo, useRef } from 'react'
import { toast } from 'sonner'
import { shutdownSystem } from '../lib/client'
import type { ProjectRecord } from '../lib/records'
import { type BatchResults, type ResultToasts, createBatchResults } from './batch-results'
import { type ShutdownToasts, createShutdownController } from './shutdown-controller'
import { ShutdownDialog } from './shutdown-dialog'

export const pageResultToasts: ResultToasts = {
  show: ({ kind, title, description }) => void toast[kind](title, { description }),
}

export const pageShutdownToasts: ShutdownToasts = {
  info: (title) => void toast.info(title),
  warning: (title, description) => void toast.warning(title, { description }),
  loading: (title) => toast.loading(title),
  error: (id, title, description) => void toast.error(title, { id, description, duration: Infinity }),
  stalled: (id, title, description) => void toast.warning(title, { id, description, duration: Infinity }),
}

// What the main screen lends the results (its batch host has all of it).
export interface ResultsHost {
  updateProjects(update: (projects: ProjectRecord[]) => ProjectRecord[]): void
  refresh(): void
  shutDownAfter: boolean
}

export function useBatchResults(host: ResultsHost): { results: BatchResults; dialog: ReactNode } {
  const current = useRef(host)
  current.current = host
  const shutdown = useMemo(() => createShutdownController({ shutdownSystem, toasts: pageShutdownToasts }), [])
  useEffect(() => () => shutdown.dispose(), [shutdown])
  const results = useMemo(
    () =>
      createBatchResults({
        now: () => Date.now(),
        updateProjects: (update) => current.current.updateProjects(update),
        refresh: () => current.current.refresh(),
        shutDownAfter: () => current.current.shutDownAfter,
        shutdown,
        toasts: pageResultToasts,
      }),
    [shutdown],
  )
  return { results, dialog: <ShutdownDialog controller={shutdown} /> }
}
