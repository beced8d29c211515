// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { item, plan, syncResult } from '../batch/test-fixtures'
import type { SyncError, SyncResult } from '../lib/client/types'
import { ReportScreen } from './report-screen'
import { ended, report } from './test-items'

afterEach(cleanup)

const errors = (n: number): SyncError[] =>
  Array.from({ length: n }, (_, i) => ({
    path: i === 0 ? '' : `Assets/f${i}.png`,
    message: `Permission denied (os error 13) #${i}`,
  }))

describe('ReportScreen', () => {
  it('shows a single project expanded, with its figures and target', () => {
    render(<ReportScreen state={report([ended.synced('game')])} onRescan={() => {}} onDone={() => {}} />)
    expect(screen.getByRole('heading', { level: 2, name: 'Sync complete' })).toBeTruthy()
    expect(screen.getByText('The target now mirrors the source within the sync scope.')).toBeTruthy()
    const row = screen.getByRole('button', { name: /GAME/ })
    expect(row.getAttribute('aria-expanded')).toBe('true')
    expect(screen.getByText('4 written · 4 deleted · 1.5s')).toBeTruthy()
    const details = document.querySelector('[data-slot="report-details"]') as HTMLElement
    expect(within(details).getByText('/dst/game')).toBeTruthy()
    expect(within(details).getByText('Verified changed')).toBeTruthy()
    expect(screen.queryByText('Files written')).toBeNull()
    expect(screen.getByRole('button', { name: 'Scan again' })).toBeTruthy()
  })

  it('offers "Undo this sync" for a sync that kept a run, and says so once it is undone', () => {
    const start = vi.fn()
    const kept = item({
      projectId: 'game',
      name: 'Game',
      target: '/dst/game',
      plan: plan({ delete: [2, 2, 0] }),
      run: 'done',
      report: syncResult({ deletedFiles: 2, keptRun: '20261216T090000000Z-abcdef' }),
    })
    const state = report([kept])
    const view = render(
      <ReportScreen state={state} onRescan={() => {}} onDone={() => {}} undo={{ start, undone: new Set() }} />,
    )
    fireEvent.click(screen.getByRole('button', { name: 'Undo this sync: Game' }))
    expect(start).toHaveBeenCalledWith(kept, '20261216T090000000Z-abcdef')
    view.rerender(
      <ReportScreen
        state={state}
        onRescan={() => {}}
        onDone={() => {}}
        undo={{ start, undone: new Set(['20261216T090000000Z-abcdef']) }}
      />,
    )
    expect(screen.getByRole('button', { name: 'Game: Undone' }).hasAttribute('disabled')).toBe(true)
    // Nothing kept, nothing offered.
    view.rerender(
      <ReportScreen
        state={report([ended.synced('tools')])}
        onRescan={() => {}}
        onDone={() => {}}
        undo={{ start, undone: new Set() }}
      />,
    )
    expect(document.querySelector('[data-slot="undo-this-sync"]')).toBeNull()
  })

  it('lists 200 of 250 errors and says how many more there were', () => {
    const result = syncResult({ copied: 1, errorCount: 250, errors: errors(250) })
    const state = report([item({ projectId: 'game', plan: plan({ copy: [251, 251] }), run: 'done', report: result })])
    render(<ReportScreen state={state} onRescan={() => {}} onDone={() => {}} />)
    expect(screen.getByRole('heading', { name: 'Finished with 250 errors' })).toBeTruthy()
    expect(document.querySelectorAll('[data-slot="error-entry"]')).toHaveLength(200)
    expect(screen.getByText('…and 50 more errors')).toBeTruthy()
    // An error of the run as a whole is listed under "Sync".
    expect(document.querySelector('[data-slot="error-entry"]')?.textContent).toMatch(/^Sync/)
    expect(screen.getByRole('list', { name: 'Errors of GAME' }).tabIndex).toBe(0)
  })

  it('says "error" for one more', () => {
    const result = syncResult({ errorCount: 3, errors: errors(2) })
    const state = report([item({ projectId: 'g', plan: plan({ copy: [3, 3] }), run: 'done', report: result })])
    render(<ReportScreen state={state} onRescan={() => {}} onDone={() => {}} />)
    expect(screen.getByText('…and 1 more error')).toBeTruthy()
  })

  it('shows a batch of several with totals, collapsed rows and the reason of each', () => {
    const onRescan = vi.fn()
    const onDone = vi.fn()
    const state = report([
      ended.synced('a'),
      ended.skipped('b'),
      ended.notRun('c'),
      ended.excluded('d'),
      ended.scanFailed('e'),
    ])
    render(<ReportScreen state={state} onRescan={onRescan} onDone={onDone} />)
    expect(screen.getByText('Files written')).toBeTruthy()
    expect(screen.getByText('Source folder not found')).toBeTruthy()
    expect(screen.getByText('Not run because the sync was cancelled.')).toBeTruthy()
    expect(screen.getByText('Not included in this sync.')).toBeTruthy()
    expect(screen.getByText('Source folder vanished')).toBeTruthy()
    expect(document.querySelector('[data-slot="report-details"]')).toBeNull()
    const rowA = screen.getByRole('button', { name: /^A/ })
    fireEvent.click(rowA)
    expect(rowA.getAttribute('aria-expanded')).toBe('true')
    expect((screen.getByRole('button', { name: /^B/ }) as HTMLButtonElement).disabled).toBe(true)
    fireEvent.click(screen.getByRole('button', { name: 'Rescan these projects' }))
    fireEvent.click(screen.getByRole('button', { name: 'Done' }))
    expect(onRescan).toHaveBeenCalledTimes(1)
    expect(onDone).toHaveBeenCalledTimes(1)
  })

  const fallbacks = (n: number): SyncError[] =>
    Array.from({ length: n }, (_, i) => ({
      path: `Assets/Characters/Art/a${i}.png`,
      message: 'Invalid cross-device link (os error 18)',
    }))

  it.each<[string, Partial<SyncResult>, string, string | null, number, string | null]>([
    // name, result, row line, the list's heading, entries listed, the line under them
    ['no moves', {}, '4 written · 4 deleted · 1.5s', null, 0, null],
    [
      'moves, all renamed',
      { moved: 1204, moveFallbacks: [] },
      '4 written · 4 deleted · 1,204 moved · 1.5s',
      null,
      0,
      null,
    ],
    [
      'one move copied instead',
      { moved: 3, moveFallbacks: fallbacks(1) },
      '4 written · 4 deleted · 3 moved · 1.5s',
      '1 move copied instead',
      1,
      null,
    ],
    [
      'more than are listed',
      { moved: 0, moveFallbacks: fallbacks(203) },
      '4 written · 4 deleted · 1.5s',
      '203 moves copied instead',
      200,
      '…and 3 more',
    ],
  ])('reports moves: %s', (_name, result, line, heading, listed, more) => {
    render(<ReportScreen state={report([ended.synced('game', result)])} onRescan={() => {}} onDone={() => {}} />)
    // A move copied instead is no error: the target is right either way.
    expect(screen.getByRole('heading', { level: 2, name: 'Sync complete' })).toBeTruthy()
    expect(screen.getByText(line)).toBeTruthy()
    const grid = document.querySelector('[data-slot="report-details"] [data-slot="figure-grid"]')!
    const moved = result.moved ?? 0
    // Nine figures fill three rows of three; eight, two rows of four.
    expect(grid.children).toHaveLength(moved > 0 ? 9 : 8)
    expect(grid.className).toContain(moved > 0 ? 'sm:grid-cols-3' : 'sm:grid-cols-4')
    if (moved > 0)
      expect(within(grid as HTMLElement).getByText('Moved').nextSibling?.textContent).toBe(
        moved.toLocaleString('en-US'),
      )
    const list = document.querySelector('[data-slot="move-fallback-list"]')
    if (heading === null) {
      expect(list).toBeNull()
      return
    }
    expect(within(list as HTMLElement).getByRole('heading', { level: 4 }).textContent).toBe(heading)
    const entries = list!.querySelectorAll('[data-slot="move-fallback-entry"]')
    expect(entries).toHaveLength(listed)
    expect(entries[0].textContent).toBe('Assets/Characters/Art/a0.pngInvalid cross-device link (os error 18)')
    if (more === null) expect(list!.textContent).not.toContain('more')
    else expect(within(list as HTMLElement).getByText(more)).toBeTruthy()
    expect(document.querySelector('[data-slot="error-list"]')).toBeNull()
  })

  it('adds the files moved to a batch’s totals only when something moved', () => {
    const view = render(
      <ReportScreen
        state={report([ended.synced('a', { moved: 2 }), ended.synced('b', { moved: 5 })])}
        onRescan={() => {}}
        onDone={() => {}}
      />,
    )
    const totals = () => document.querySelector('[data-slot="figure-grid"]')!
    expect(within(totals() as HTMLElement).getByText('Files moved').nextSibling?.textContent).toBe('7')
    expect(totals().className).toContain('sm:grid-cols-5')
    view.rerender(
      <ReportScreen state={report([ended.synced('a'), ended.synced('b')])} onRescan={() => {}} onDone={() => {}} />,
    )
    expect(screen.queryByText('Files moved')).toBeNull()
    expect(totals().className).toContain('sm:grid-cols-4')
  })

  it('shows the scan warnings of an expanded project', () => {
    render(
      <ReportScreen
        state={report([ended.synced('a', {}, ['Skipped link: Assets/l'])])}
        onRescan={() => {}}
        onDone={() => {}}
      />,
    )
    fireEvent.click(screen.getByRole('button', { name: '1 warning while scanning' }))
    expect(screen.getByText('Skipped link: Assets/l')).toBeTruthy()
  })
})
