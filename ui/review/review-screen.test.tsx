// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest'
import type { BatchItem, BatchState } from '../batch/batch-state'
import { batch, entry, item, massDeletion, plan } from '../batch/test-fixtures'
import { ReviewScreen } from './review-screen'

afterEach(cleanup)

function renderReview(items: BatchItem[], keeps?: (projectId: string) => boolean) {
  const handlers = { onSetInclude: vi.fn(), onStartSync: vi.fn(), onRescan: vi.fn(), onBack: vi.fn(), keeps }
  const state: BatchState = batch({ phase: 'preview', items })
  const view = render(<ReviewScreen state={state} {...handlers} />)
  const rerender = (next: BatchItem[]) =>
    view.rerender(<ReviewScreen state={batch({ phase: 'preview', items: next })} {...handlers} />)
  return { ...handlers, rerender }
}

const startButton = () => document.querySelector('[data-slot="start-sync"]') as HTMLButtonElement

// What the button shows: its text, the count drawn after it and the red pill's number.
function shownLabel(): string {
  const button = startButton()
  const suffix = button.querySelector('[data-suffix]')?.getAttribute('data-suffix') ?? ''
  const pill = button.querySelector('[data-slot="deletion-pill"] [data-count]')?.getAttribute('data-count')
  return `${button.textContent}${suffix}${pill ? ` [${pill}]` : ''}`
}

describe('ReviewScreen', () => {
  it('says under the deletion confirmation that a project without keeping loses its files for good', () => {
    const game = item({ projectId: 'a', name: 'Game', plan: plan({ delete: [3, 30, 0] }), include: true })
    renderReview([game], () => false)
    expect(document.querySelector('[data-slot="keep-note"]')?.textContent).toBe(
      'Keeping is off for this project: deleted and replaced files are deleted for good.',
    )
    fireEvent.click(startButton())
    const dialog = screen.getByRole('alertdialog')
    expect(within(dialog).getByText(/deleted for good/)).toBeTruthy()
  })

  it('shows a project without changes opened on its "Already in sync" panel, with nothing to start', () => {
    renderReview([item({ projectId: 'a', name: 'Game', plan: plan({ unchanged: [12_480, 1e6] }) })])
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Already in sync')
    expect(document.querySelector('[data-slot="transfer-line"]')!.textContent).toBe(
      'There is nothing to copy or delete.',
    )
    const panel = document.querySelector('[data-slot="in-sync-panel"]')!
    expect(panel.textContent).toContain(
      'All 12,480 files in the scope match the source. There is nothing to copy or delete.',
    )
    expect(startButton().disabled).toBe(true)
    expect(startButton().getAttribute('aria-label')).toBe('Start sync')
  })

  it('counts both projects on the main button and starts at once without deletions', () => {
    const r = renderReview([
      item({ projectId: 'a', name: 'One', plan: plan({ copy: [2, 2048] }), include: true }),
      item({ projectId: 'b', name: 'Two', plan: plan({ verify: [1, 1024] }), include: true }),
    ])
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Ready to sync both projects')
    expect(document.querySelector('[data-slot="transfer-line"]')!.textContent).toBe(
      'Up to 3 KB to transfer in 3 files.',
    )
    expect(shownLabel()).toBe('Start sync (2)')
    fireEvent.click(startButton())
    expect(r.onStartSync).toHaveBeenCalledTimes(1)
    expect(screen.queryByRole('alertdialog')).toBeNull()
  })

  it('asks before deleting, and stops asking once the deleting project is unticked', () => {
    const deleting = item({
      projectId: 'a',
      name: 'Game',
      target: '/backup/Game',
      plan: plan({ copy: [1, 1], delete: [3, 30, 1] }),
      include: true,
    })
    const other = item({ projectId: 'b', name: 'Tools', plan: plan({ copy: [1, 1] }), include: true })
    const r = renderReview([deleting, other])
    expect(startButton().getAttribute('aria-label')).toBe('Start sync, including 4 deletions')
    expect(shownLabel()).toBe('Start sync (2) [4]')
    fireEvent.click(startButton())
    const dialog = screen.getByRole('alertdialog')
    expect(within(dialog).getByText('Delete files from the target?')).toBeTruthy()
    expect(dialog.textContent).toContain('Game: 3 files and 1 folder will be deleted from/backup/Game')
    expect(within(dialog).getByText(/can be restored with “Undo last sync…”/)).toBeTruthy()
    expect(r.onStartSync).not.toHaveBeenCalled()
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete & sync' }))
    expect(r.onStartSync).toHaveBeenCalledTimes(1)
    expect(screen.queryByRole('alertdialog')).toBeNull()

    r.rerender([{ ...deleting, include: false }, other])
    expect(document.querySelectorAll('[data-slot="keep-note"]')).toHaveLength(0) // excluded, and Tools only copies
    expect(startButton().getAttribute('aria-label')).toBe('Start sync')
    expect(shownLabel()).toBe('Start sync')
    fireEvent.click(startButton())
    expect(r.onStartSync).toHaveBeenCalledTimes(2)
  })

  it('ticks only syncable projects and says why the others cannot be', () => {
    const r = renderReview([
      item({ projectId: 'a', name: 'Game', plan: plan({ copy: [1, 1] }), include: false }),
      item({ projectId: 'b', name: 'Broken', scan: 'failed', scanError: 'Source folder not found' }),
      item({ projectId: 'c', name: 'Odd', scan: 'skipped', skipReason: 'No target folder chosen' }),
    ])
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('No project selected for syncing')
    expect(document.querySelector('[data-slot="transfer-line"]')!.textContent).toBe(
      'Tick the projects you want to sync.',
    )
    fireEvent.click(screen.getByRole('checkbox', { name: 'Include Game in the sync' }))
    expect(r.onSetInclude).toHaveBeenCalledWith('a', true)
    expect((screen.getByRole('checkbox', { name: 'Include Broken in the sync' }) as HTMLButtonElement).disabled).toBe(
      true,
    )
    expect(screen.getByText('Source folder not found')).toBeTruthy()
    expect(screen.getByText('No target folder chosen')).toBeTruthy()
    // Without a plan there is nothing to open.
    const expand = screen.getByRole('button', { name: 'Broken' }) as HTMLButtonElement
    expect(expand.disabled).toBe(true)
    expect(expand.hasAttribute('aria-expanded')).toBe(false)
  })

  it('opens a project on its entries, filters them and switches kinds', async () => {
    const entries = [
      ...Array.from({ length: 800 }, (_, i) => entry(`Assets/Tex/t${i}.png`, 'copy', { size: 2048 })),
      entry('Assets/Old', 'delete', { isDir: true }),
      entry('Assets/gone.txt', 'delete'),
    ]
    renderReview([
      item({
        projectId: 'a',
        name: 'Game',
        plan: plan({ copy: [800, 800 * 2048], delete: [1, 1, 1], entries, warnings: ['Skipped a link: Assets/l'] }),
        include: true,
      }),
      item({ projectId: 'b', name: 'Tools', plan: plan({ copy: [1, 1] }), include: true }),
    ])
    const expand = screen.getByRole('button', { name: 'Game' })
    expect(expand.getAttribute('aria-expanded')).toBe('false')
    fireEvent.click(expand)
    expect(expand.getAttribute('aria-expanded')).toBe('true')
    expect(screen.getByRole('button', { name: '1 warning while scanning' })).toBeTruthy()
    const footer = () => document.querySelector('[data-slot="entries-footer"]')!.textContent
    expect(footer()).toBe('Showing 500 of 802 rows — refine the filter to see more')
    fireEvent.change(screen.getByRole('searchbox', { name: 'Filter files by path' }), { target: { value: 'T1' } })
    await act(async () => {})
    expect(footer()).toBe('Showing 111 of 111 rows')
    fireEvent.change(screen.getByRole('searchbox', { name: 'Filter files by path' }), { target: { value: 'nothing' } })
    await act(async () => {})
    expect(document.querySelector('[data-slot="entries-empty"]')!.textContent).toBe('No entries match this filter.')
    fireEvent.change(screen.getByRole('searchbox', { name: 'Filter files by path' }), { target: { value: '' } })
    const deleteTab = screen.getByRole('tab', { name: 'Delete 2' })
    fireEvent.mouseDown(deleteTab)
    await act(async () => {})
    expect(deleteTab.getAttribute('aria-selected')).toBe('true')
    expect(footer()).toBe(
      'Showing 2 of 2 rowsDeleted folders are listed once; the 2 items to delete (1 file and 1 folder) include their contents.',
    )
  })

  it('shows moves in a wide tile, a chip and their own tab, from the old place to the new', async () => {
    // The list draws the rows that fit its height, which this page has no layout for.
    const height = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(320)
    const width = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(600)
    onTestFinished(() => {
      height.mockRestore()
      width.mockRestore()
    })
    const moves = Array.from({ length: 3 }, (_, i) =>
      entry(`Assets/Characters/Art/a${i}.png`, 'move', { from: `Assets/Art/a${i}.png`, size: 1024 }),
    )
    renderReview([
      item({
        projectId: 'a',
        name: 'Game',
        plan: plan({ copy: [1, 10], move: [3, 3072], entries: [entry('Assets/new.txt', 'copy'), ...moves] }),
        include: true,
      }),
    ])
    const tile = screen.getByRole('group', { name: 'Moved 3 files · 3 KB not copied again' })
    expect(tile.textContent).toBe('Moved 3 files · 3 KB not copied again')
    expect(tile.tabIndex).toBe(0)
    expect(document.querySelector('[data-slot="change-chip"][data-kind="move"]')!.textContent).toBe('3')
    const movedTab = screen.getByRole('tab', { name: 'Moved 3' })
    fireEvent.mouseDown(movedTab)
    await act(async () => {})
    expect(movedTab.getAttribute('aria-selected')).toBe('true')
    const list = screen.getByRole('region', { name: 'Moved entries of Game' })
    const rows = within(list).getAllByRole('listitem')
    expect(rows).toHaveLength(3)
    expect(rows[0].textContent).toBe('moveAssets/Art/a0.png→Assets/Characters/Art/a0.png1 KB')
    expect(within(rows[0]).getByRole('img', { name: 'moves to' })).toBeTruthy()
  })

  it('shows no moved tile and an empty Moved tab for a plan without moves', async () => {
    renderReview([item({ projectId: 'a', name: 'Game', plan: plan({ copy: [1, 10] }), include: true })])
    expect(document.querySelectorAll('[data-slot="count-tile"]')).toHaveLength(5)
    expect(document.querySelector('[data-kind="move"]')).toBeNull()
  })

  it('goes back and rescans', () => {
    const r = renderReview([item({ projectId: 'a', plan: plan({ copy: [1, 1] }), include: true })])
    fireEvent.click(screen.getByRole('button', { name: 'Back' }))
    fireEvent.click(screen.getByRole('button', { name: 'Rescan' }))
    expect(r.onBack).toHaveBeenCalledTimes(1)
    expect(r.onRescan).toHaveBeenCalledTimes(1)
  })

  it('warns in red at the top of a row whose plan would empty its target, and starts it only once ticked', () => {
    const verdict = massDeletion({
      reason: 'missingScopeFolder',
      deleteFiles: 300,
      targetFiles: 310,
      missingFolders: ['Assets'],
    })
    const r = renderReview([
      item({
        projectId: 'a',
        name: 'Game',
        target: '/backup/Game',
        plan: plan({ delete: [300, 3000, 4], massDeletion: verdict }),
        include: true,
      }),
      item({ projectId: 'b', name: 'Tools', plan: plan({ copy: [1, 1], delete: [1, 1, 0] }), include: true }),
    ])
    const row = document.querySelector('[data-project-id="a"]')!
    const notice = row.firstElementChild!
    expect(notice.getAttribute('data-slot')).toBe('mass-deletion-notice')
    expect(notice.textContent).toBe(
      'This sync would delete 300 files of the 310 in the targetThe source has no files in the “Assets” folder. Is this the right source folder?',
    )
    expect(document.querySelector('[data-project-id="b"] [data-slot="mass-deletion-notice"]')).toBeNull()

    fireEvent.click(startButton())
    let dialog = screen.getByRole('alertdialog')
    const confirm = () =>
      within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete & sync' }) as HTMLButtonElement
    const tick = () =>
      within(screen.getByRole('alertdialog')).getByRole('checkbox', {
        name: 'I understand that 300 files will be deleted from the target',
      })
    expect(within(dialog).getAllByRole('checkbox')).toHaveLength(1) // Tools deletes, but not most of its target
    expect(confirm().disabled).toBe(true)
    fireEvent.click(confirm())
    expect(r.onStartSync).not.toHaveBeenCalled()
    fireEvent.click(tick())
    expect(confirm().disabled).toBe(false)
    fireEvent.click(tick())
    expect(confirm().disabled).toBe(true)

    // Each opening asks again.
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }))
    fireEvent.click(startButton())
    dialog = screen.getByRole('alertdialog')
    expect(tick().getAttribute('aria-checked')).toBe('false')
    fireEvent.click(tick())
    fireEvent.click(confirm())
    expect(r.onStartSync).toHaveBeenCalledWith(['a'])
  })

  it('shows assets without their .meta file in an amber panel whose paths open on demand', () => {
    const metaCheck = {
      assetsWithoutMeta: 3,
      metaWithoutAsset: 1,
      assetsWithoutMetaPaths: ['Assets/Hero.png', 'Assets/Maps'],
      metaWithoutAssetPaths: ['Assets/Gone.cs.meta'],
    }
    renderReview([item({ projectId: 'a', name: 'Game', plan: plan({ copy: [1, 1], metaCheck }), include: true })])
    const panel = document.querySelector('[data-slot="meta-check-panel"]')!
    expect(panel.textContent).toContain('Unity will give these assets new identities; references to them will break')
    expect(panel.textContent).toContain('3 assets without a .meta file · 1 .meta file without an asset')
    expect(panel.textContent).not.toContain('Assets/Hero.png')
    fireEvent.click(within(panel as HTMLElement).getByRole('button', { name: 'Show the paths' }))
    const list = within(panel as HTMLElement).getByRole('region', { name: 'Assets and .meta files' })
    expect(
      within(list)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['Assets/Hero.png', 'Assets/Maps', 'Assets/Gone.cs.meta'])
    expect(list.textContent).toContain('and 1 more')
  })
})
