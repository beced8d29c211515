// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toastNotices } from './app-startup'
import { resetTransport, setTransport } from '../lib/bridge'
import type { ProjectInfo } from '../lib/client/types'
import type { ProjectRecord } from '../lib/records'
import type { ProjectList, ProjectListState } from '../lib/startup'
import { MainScreen } from './main-screen'
import type { BatchHost, BatchPhase, BatchView } from './main-screen-seams'
import { emptyInfo, project, unityInfo } from '../lib/project/test-fixtures'
import { createOutsideRunStore } from '../lib/project/outside-runs'

// A list whose loading the test finishes by hand; commits apply at once.
function manualList() {
  let state: ProjectListState = {
    loaded: false,
    projects: [],
    defaultScope: { includeRootFiles: true, folders: ['Assets'] },
  }
  const listeners = new Set<() => void>()
  let starts = 0
  const set = (next: ProjectListState) => {
    state = next
    for (const listener of listeners) listener()
  }
  const list: ProjectList = {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener)
      return () => listeners.delete(listener)
    },
    start: async () => {
      starts++
    },
    setProjects: (update) =>
      set({ ...state, projects: typeof update === 'function' ? update(state.projects) : update }),
    commit: async (update) => {
      set({ ...state, projects: update(state.projects) })
      return 'saved'
    },
  }
  return {
    list,
    starts: () => starts,
    finish(projects: ProjectRecord[]) {
      set({ ...state, loaded: true, projects })
    },
  }
}

// A core that knows a few folders; everything else is a missing folder.
function fakeInspect(known: Record<string, ProjectInfo> = {}) {
  const calls: string[] = []
  const inspect = vi.fn(async (path: string) => {
    calls.push(path)
    return known[path] ?? { ...emptyInfo(path), exists: false, isEmpty: false }
  })
  return { inspect, calls }
}

// A batch the test drives: its phase and error are set from outside.
function testBatch() {
  const started: Array<[string[], boolean]> = []
  let setPhase: (phase: BatchPhase, error?: string | null) => void = () => {}
  let host: BatchHost | null = null
  const close = vi.fn()
  function useTestBatch(h: BatchHost): BatchView {
    host = h
    const [state, setState] = useState<{ phase: BatchPhase; error: string | null }>({ phase: 'idle', error: null })
    setPhase = (phase, error = null) => setState({ phase, error })
    return {
      phase: state.phase,
      error: state.error,
      screen: (
        <h2 data-screen-heading tabIndex={-1}>
          Batch screen {state.phase}
        </h2>
      ),
      start: (ids, autoSync) => started.push([ids, autoSync]),
      close,
    }
  }
  return {
    useTestBatch,
    started,
    close,
    phase: (p: BatchPhase, e?: string) => act(() => setPhase(p, e)),
    host: () => host!,
  }
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  // Nothing here talks to a core; calls that slip through never answer.
  setTransport({ kind: 'http', call: () => new Promise(() => {}), listen: () => new Promise(() => {}) })
})
afterEach(() => {
  cleanup()
  resetTransport()
  vi.useRealTimers()
})

const settleInspections = () => act(() => vi.advanceTimersByTimeAsync(400))
const rowNames = () =>
  screen.queryAllByTestId('project-row').map((row) => within(row).getAllByRole('button')[0].textContent)

describe('the main screen at start', () => {
  it('shows a spinner with "Loading projects…", then the projects', async () => {
    const { list, starts, finish } = manualList()
    render(<MainScreen list={list} inspect={fakeInspect().inspect} />)
    expect(screen.getByRole('status').textContent).toBe('Loading projects…')
    expect(starts()).toBeGreaterThan(0)
    act(() =>
      finish([
        project({ id: 'a', name: ' Mine ', source: '/x/Game' }),
        project({ id: 'b', name: '', source: 'C:\\Work\\Other\\' }),
        project({ id: 'c', name: '', source: null }),
      ]),
    )
    expect(rowNames()).toEqual(['Mine', 'Other', 'Untitled project'])
    expect(screen.queryByText('Loading projects…')).toBeNull()
    expect(screen.getByRole('button', { name: 'Add project' })).toBeTruthy()
  })

  it('invites the first project when there are none, without footer or header button', () => {
    const { list, finish } = manualList()
    render(<MainScreen list={list} inspect={fakeInspect().inspect} />)
    act(() => finish([]))
    expect(screen.getByRole('heading', { name: 'No projects yet' })).toBeTruthy()
    expect(screen.getByRole('button', { name: 'Add your first project' })).toBeTruthy()
    expect(screen.queryByRole('button', { name: 'Add project' })).toBeNull()
    expect(screen.queryByRole('region', { name: 'Batch actions' })).toBeNull()
  })

  it('shows the start-up notices as toasts with their descriptions', async () => {
    const { list } = manualList()
    render(<MainScreen list={list} inspect={fakeInspect().inspect} />)
    act(() => {
      toastNotices.loadFailed("Couldn't load the saved projects", 'Broken. The settings file is left untouched.')
      toastNotices.fileKept("The settings file couldn't be read", 'It was kept as /x.bak-1.')
    })
    expect(await screen.findByText("Couldn't load the saved projects")).toBeTruthy()
    expect(await screen.findByText('Broken. The settings file is left untouched.')).toBeTruthy()
    expect(await screen.findByText('It was kept as /x.bak-1.')).toBeTruthy()
  })
})

describe('the list, its badges and the footer', () => {
  const ready = project({ id: 'a', name: 'Ready', source: '/s/a', target: '/t/a' })
  const broken = project({ id: 'b', name: 'Broken', source: '/s/b', target: null })
  const known = { '/s/a': unityInfo('/s/a'), '/t/a': emptyInfo('/t/a'), '/s/b': unityInfo('/s/b') }

  function setup() {
    const { list, finish } = manualList()
    const core = fakeInspect(known)
    const batch = testBatch()
    render(<MainScreen list={list} inspect={core.inspect} useBatch={batch.useTestBatch} />)
    act(() => finish([ready, broken]))
    return { core, batch, list }
  }

  it('settles the badges from the inspections and counts what a batch would cover', async () => {
    const { core } = setup()
    expect(screen.getAllByText('Checking…')).toHaveLength(3)
    await settleInspections()
    expect(core.calls).toEqual(['/s/a', '/s/b', '/t/a'])
    expect(screen.queryByText('Checking…')).toBeNull()
    expect(screen.getAllByText('Unity 2022.3.10f1')).toHaveLength(2)
    expect(screen.getByText('Empty folder')).toBeTruthy()
    expect(screen.getByText('Needs attention')).toBeTruthy()
    expect(screen.getByTestId('footer-summary').textContent).toBe(
      'All 2 projects · 1 needs attention and will be skipped',
    )
    expect(screen.getByRole('button', { name: 'Scan all (1 of 2)' })).toBeTruthy()
    expect(screen.getByRole('button', { name: 'Sync Broken' }).getAttribute('aria-disabled')).toBe('true')
    expect(screen.getByRole('button', { name: 'Sync Ready' }).getAttribute('aria-disabled')).toBeNull()
  })

  it('starts batches with the chosen projects, with or without preview', async () => {
    const { batch } = setup()
    await settleInspections()
    fireEvent.click(screen.getByRole('button', { name: 'Scan all (1 of 2)' }))
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select Ready' }))
    expect(screen.getByTestId('footer-summary').textContent).toBe('1 of 2 projects selected')
    fireEvent.click(screen.getByRole('button', { name: 'Sync selected now (1)' }))
    fireEvent.click(screen.getByRole('button', { name: 'Sync Ready' }))
    fireEvent.click(screen.getByRole('button', { name: 'Sync Broken' }))
    expect(batch.started).toEqual([
      [['a', 'b'], false],
      [['a'], true],
      [['a'], false],
    ])
  })

  it('select-all ticks every project and then clears them', async () => {
    setup()
    const all = screen.getByRole('checkbox', { name: 'Select all projects' })
    fireEvent.click(all)
    expect(screen.getByRole('checkbox', { name: 'Deselect all projects' }).getAttribute('aria-checked')).toBe('true')
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select Ready' }))
    expect(screen.getByRole('checkbox', { name: 'Select all projects' }).getAttribute('aria-checked')).toBe('mixed')
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select all projects' }))
    fireEvent.click(screen.getByRole('checkbox', { name: 'Deselect all projects' }))
    expect(screen.getByTestId('footer-summary').textContent).toMatch(/^All 2 projects/)
  })

  it('gives each row its description', async () => {
    setup()
    await settleInspections()
    const row = screen.getAllByTestId('project-row')[1]
    const description = document.getElementById(row.getAttribute('aria-describedby')!)!.textContent
    expect(description).toBe(
      '/s/b to No target. Source: Unity 2022.3.10f1. Target: Not selected. Never synced. Needs attention: No target folder chosen.',
    )
  })

  it('while a batch is shown: its screen, the busy badge, focus on its heading, no inspections', async () => {
    const { core, batch } = setup()
    await settleInspections()
    batch.phase('scanning')
    const heading = screen.getByRole('heading', { name: 'Batch screen scanning' })
    expect(document.activeElement).toBe(heading)
    expect(screen.getByText('Scanning')).toBeTruthy()
    expect(screen.queryByRole('button', { name: 'Add project' })).toBeNull()
    expect(screen.queryByRole('region', { name: 'Batch actions' })).toBeNull()
    act(() => window.dispatchEvent(new Event('focus')))
    await settleInspections()
    expect(core.calls).toHaveLength(3)

    batch.phase('syncing')
    expect(screen.getByText('Syncing')).toBeTruthy()
    batch.phase('report')
    expect(screen.queryByText('Syncing')).toBeNull()
    act(() => batch.host().refresh())
    batch.phase('idle')
    expect(document.activeElement?.id).toBe('projects-heading')
    await settleInspections()
    expect(core.calls).toHaveLength(6)
  })

  it('a window focus inspects every folder again while no batch is busy', async () => {
    const { core } = setup()
    await settleInspections()
    act(() => window.dispatchEvent(new Event('focus')))
    await settleInspections()
    expect(core.calls).toEqual(['/s/a', '/s/b', '/t/a', '/s/a', '/s/b', '/t/a'])
  })

  it('shows a failed batch above the list until dismissed', async () => {
    const { batch } = setup()
    batch.phase('error', 'The scan could not start.')
    expect(screen.getByRole('alert').textContent).toContain('Something went wrong')
    expect(screen.getByText('The scan could not start.')).toBeTruthy()
    expect(rowNames()).toEqual(['Ready', 'Broken'])
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss error' }))
    expect(batch.close).toHaveBeenCalledTimes(1)
  })

  it('keeps relative times fresh with a 30-second clock', async () => {
    const { list, finish } = manualList()
    render(<MainScreen list={list} inspect={fakeInspect().inspect} />)
    const lastRun = {
      finishedAt: Date.now() - 45_000,
      outcome: 'success' as const,
      durationMs: 1,
      bytesWritten: 1,
      filesWritten: 1,
      deleted: 0,
      errorCount: 0,
    }
    act(() => finish([project({ id: 'a', name: 'Synced', lastRun })]))
    expect(screen.getByText('just now')).toBeTruthy()
    await act(() => vi.advanceTimersByTimeAsync(30_000))
    expect(screen.getByText('1 min ago')).toBeTruthy()
  })

  it('one shut-down flag for the batch and the footer switch', () => {
    const { batch } = setup()
    expect(batch.host().shutDownAfter).toBe(false)
    fireEvent.click(screen.getByRole('switch', { name: 'Shut down after' }))
    expect(batch.host().shutDownAfter).toBe(true)
    act(() => batch.host().setShutDownAfter(false))
    expect(screen.getByRole('switch', { name: 'Shut down after' }).getAttribute('aria-checked')).toBe('false')
  })
})

describe('runs outside the window', () => {
  const ready = project({ id: 'a', name: 'Ready', source: '/s/a', target: '/t/a' })
  const other = project({ id: 'b', name: 'Other', source: '/s/b', target: '/t/b' })
  const known = {
    '/s/a': unityInfo('/s/a'),
    '/t/a': emptyInfo('/t/a'),
    '/s/b': unityInfo('/s/b'),
    '/t/b': emptyInfo('/t/b'),
  }
  const held = {
    finishedAt: Date.now() - 60_000,
    startedAt: Date.now() - 61_000,
    trigger: 'scheduled',
    outcome: 'held',
    reason: 'massDeletion',
    message: 'It would delete most of the target.',
    filesWritten: 0,
    bytesWritten: 0,
    deleted: 0,
    errorCount: 0,
    durationMs: 0,
  }

  it('asks for the whole list once, again on a window focus, and a held scheduled run needs attention', async () => {
    const { list, finish } = manualList()
    const asked: string[][] = []
    const outsideRuns = createOutsideRunStore(async (ids) => {
      asked.push(ids)
      return ids.map((projectId) => ({ projectId, run: projectId === 'a' ? held : null }))
    })
    render(<MainScreen list={list} inspect={fakeInspect(known).inspect} outsideRuns={outsideRuns} />)
    act(() => finish([ready, other]))
    await settleInspections()
    expect(asked).toEqual([['a', 'b']])
    const row = screen.getAllByTestId('project-row')[0]
    expect(within(row).getByText('Needs attention')).toBeTruthy()
    expect(within(row).getByText('Scheduled sync held')).toBeTruthy()
    // Syncing in the window, with its review, is how a hold is mended.
    expect(within(row).getByRole('button', { name: 'Sync Ready' }).hasAttribute('disabled')).toBe(false)
    expect(within(screen.getAllByTestId('project-row')[1]).queryByText('Needs attention')).toBeNull()
    act(() => window.dispatchEvent(new Event('focus')))
    await settleInspections()
    expect(asked).toEqual([
      ['a', 'b'],
      ['a', 'b'],
    ])
  })
})
