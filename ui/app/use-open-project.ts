// The project the window was started on (`vellamir --project ID`, as a
// click on a scheduled run's notice starts it): once the list shows that
// project, its row is scrolled to and focused, once per page load.
import { useEffect, useRef } from 'react'

declare global {
  interface Window {
    __VELLAMIR_OPEN_PROJECT__?: string
  }
}

export function startProjectId(): string | null {
  const id = typeof window === 'undefined' ? undefined : window.__VELLAMIR_OPEN_PROJECT__
  return typeof id === 'string' && id !== '' ? id : null
}

const FOCUSABLE = 'button, input, a[href], [tabindex]:not([tabindex="-1"])'

// `listShown`: the project list is on screen (loaded, no batch in its place).
export function useOpenProject(projectId: string | null, listShown: boolean, projectIds: readonly string[]) {
  const done = useRef(projectId === null)
  useEffect(() => {
    if (done.current || !listShown) return
    // A project removed since the notice leaves the list as it is.
    done.current = true
    if (!projectIds.includes(projectId!)) return
    const row = [...document.querySelectorAll<HTMLElement>('[data-project-id]')].find(
      (element) => element.dataset.projectId === projectId,
    )
    if (!row) return
    row.scrollIntoView?.({ block: 'center' })
    row.querySelector<HTMLElement>(FOCUSABLE)?.focus()
  }, [projectId, listShown, projectIds])
}
