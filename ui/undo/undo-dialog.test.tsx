// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { DropdownMenu, DropdownMenuContent, DropdownMenuTrigger } from '../components/ui/dropdown-menu'
import { CommandError } from '../lib/client'
import type { KeptRunList, UndoPreview, UndoResult } from '../lib/client/types'
import { deferred } from '../lib/testing/deferred'
import { UndoDialog } from './undo-dialog'
import { UndoMenuItem } from './undo-menu-item'
import { createUndoController } from './undo-model'

afterEach(cleanup)

const started = Date.UTC(2026, 11, 16, 9, 30)

function setup(answers: { list?: KeptRunList; preview?: UndoPreview | Error } = {}) {
  const undoing = deferred<UndoResult>()
  const controller = createUndoController({
    client: {
      listRuns: async () => answers.list ?? { runs: [], undoable: 'r1' },
      previewUndo: async () => {
        const preview = answers.preview
        if (preview instanceof Error) throw preview
        return (
          preview ?? {
            runId: 'r1',
            startedMs: started,
            complete: true,
            entries: [
              { step: 'restore', path: 'Assets/gone.txt', changedAfterRun: false },
              { step: 'remove', path: 'Assets/new.txt', changedAfterRun: true },
            ],
            damagedLines: [],
          }
        )
      },
      undoRun: () => undoing.promise,
      cancelOperation: async () => {},
      subscribeBackendEvents: () => () => {},
    },
    nextOpId: () => 3,
  })
  return { controller, undoing }
}

describe('the undo dialog', () => {
  it('names the run and what changes, focuses "Keep as it is", shows progress and closes when done', async () => {
    const { controller, undoing } = setup()
    render(<UndoDialog controller={controller} />)
    await act(async () => controller.start({ projectId: 'p', name: 'Game', target: '/dst/game' }))
    const dialog = screen.getByRole('alertdialog')
    expect(within(dialog).getByRole('heading').textContent).toMatch(/^Undo the sync of Dec 16, 2026/)
    expect(dialog.textContent).toContain('The target /dst/game goes back to how it was before that sync.')
    expect(dialog.querySelector('[data-slot="undo-counts"]')?.textContent).toBe(
      '1 item restored1 item the run added removed1 item changed since the run moved aside',
    )
    expect(dialog.textContent).toContain('Assets/new.txtchanged, moved aside')
    expect(document.activeElement?.textContent).toBe('Keep as it is')
    fireEvent.click(within(dialog).getByRole('button', { name: 'Undo' }))
    await act(async () => {})
    const bar = within(screen.getByRole('alertdialog')).getByRole('progressbar', { name: 'Undo progress' })
    expect(bar.getAttribute('aria-valuenow')).toBeNull() // no steps known yet
    expect(document.activeElement?.textContent).toBe('Stop')
    await act(async () =>
      undoing.resolve({
        runId: 'r1',
        undoRunId: 'u1',
        done: [],
        movedAside: [],
        damagedLines: [],
        errors: [],
        durationMs: 5,
      }),
    )
    expect(screen.queryByRole('alertdialog')).toBeNull()
  })

  it('says why nothing can be undone', async () => {
    const { controller } = setup({ preview: new CommandError('Nothing to undo in /dst/game.', 'nothingToUndo') })
    render(<UndoDialog controller={controller} />)
    await act(async () => controller.start({ projectId: 'p', name: 'Game', target: '/dst/game' }))
    const dialog = screen.getByRole('alertdialog', { name: "Couldn't undo" })
    expect(dialog.textContent).toContain('Nothing to undo in /dst/game.')
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }))
    expect(screen.queryByRole('alertdialog')).toBeNull()
  })
})

describe('the menu item', () => {
  it.each<[string, string | null, KeptRunList, boolean, string]>([
    ['a kept run', '/dst', { runs: [], undoable: 'r1' }, true, 'Put the target back as it was before its last sync'],
    [
      'nothing kept',
      '/dst',
      { runs: [], undoable: null },
      false,
      'Nothing to undo: no sync of this project kept what it replaced or deleted.',
    ],
    ['no target', null, { runs: [], undoable: 'r1' }, false, 'Nothing to undo: this project has no target folder.'],
  ])('with %s (%s): enabled %s, described', async (_label, target, list, enabled, tip) => {
    const { controller } = setup({ list })
    const chosen: string[] = []
    render(
      <DropdownMenu open>
        <DropdownMenuTrigger>More</DropdownMenuTrigger>
        <DropdownMenuContent>
          <UndoMenuItem controller={controller} target={target} onSelect={() => chosen.push('undo')} />
        </DropdownMenuContent>
      </DropdownMenu>,
    )
    await act(async () => controller.check(target))
    const item = screen.getByRole('menuitem', { name: 'Undo last sync…' })
    expect(item.getAttribute('aria-disabled')).toBe(String(!enabled))
    expect(document.getElementById(item.getAttribute('aria-describedby')!)?.textContent).toBe(tip)
    fireEvent.click(item)
    expect(chosen).toEqual(enabled ? ['undo'] : [])
  })
})
