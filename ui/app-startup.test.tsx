// @vitest-environment happy-dom
import { act, cleanup, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { MainScreen, toastNotices } from './app-startup'
import { resetTransport, setTransport } from './lib/bridge'
import type { ProjectRecord } from './lib/records'
import type { ProjectList, ProjectListState } from './lib/startup'

// A list whose loading the test finishes by hand.
function manualList() {
  let state: ProjectListState = {
    loaded: false,
    projects: [],
    defaultScope: { includeRootFiles: true, folders: [] },
  }
  const listeners = new Set<() => void>()
  let starts = 0
  const list: ProjectList = {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener)
      return () => listeners.delete(listener)
    },
    start: async () => {
      starts++
    },
    setProjects: () => {},
  }
  return {
    list,
    starts: () => starts,
    finish(projects: ProjectRecord[]) {
      state = { ...state, loaded: true, projects }
      for (const listener of listeners) listener()
    },
  }
}

const project = (id: string, name: string, source: string | null): ProjectRecord => ({
  id,
  name,
  source,
  target: null,
  scope: { includeRootFiles: true, folders: [] },
  targetAck: false,
  lastRun: null,
})

beforeEach(() => {
  // The frame's status line asks the core; it answers nothing here.
  setTransport({ kind: 'http', call: () => new Promise(() => {}), listen: () => new Promise(() => {}) })
})
afterEach(() => {
  cleanup()
  resetTransport()
})

describe('the main screen at start', () => {
  it('shows a spinner with "Loading projects…", then the names of the projects', async () => {
    const { list, starts, finish } = manualList()
    render(<MainScreen list={list} />)
    expect(screen.getByRole('status').textContent).toBe('Loading projects…')
    expect(starts()).toBeGreaterThan(0)
    act(() =>
      finish([project('a', ' Mine ', '/x/Game'), project('b', '', 'C:\\Work\\Other\\'), project('c', '', null)]),
    )
    const names = screen.getByTestId('project-names')
    expect([...names.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['Mine', 'Other', 'Untitled project'])
    expect(screen.queryByText('Loading projects…')).toBeNull()
  })

  it('says so when there are no projects', () => {
    const { list, finish } = manualList()
    render(<MainScreen list={list} />)
    act(() => finish([]))
    expect(screen.getByText('No projects yet')).toBeTruthy()
  })

  it('shows the start-up notices as toasts with their descriptions', async () => {
    const { list } = manualList()
    render(<MainScreen list={list} />)
    act(() => {
      toastNotices.loadFailed("Couldn't load the saved projects", 'Broken. The settings file is left untouched.')
      toastNotices.fileKept("The settings file couldn't be read", 'It was kept as /x.bak-1.')
    })
    expect(await screen.findByText("Couldn't load the saved projects")).toBeTruthy()
    expect(await screen.findByText('Broken. The settings file is left untouched.')).toBeTruthy()
    expect(await screen.findByText('It was kept as /x.bak-1.')).toBeTruthy()
  })
})
