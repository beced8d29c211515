// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { type BatchItem, type BatchState, batchProgress } from '../batch/batch-state'
import { batch, item, plan, syncPayload, syncResult } from '../batch/test-fixtures'
import { addSample, createSpeedHistory } from '../lib/speed-history'
import { SyncingScreen } from './syncing-screen'

afterEach(cleanup)

const MIB = 1_048_576

function state(items: BatchItem[], fields: Partial<BatchState> = {}): BatchState {
  return batch({ phase: 'syncing', items, syncStartedAt: 5, ...fields })
}

const big = (fields: Partial<BatchItem>) =>
  item({ projectId: 'big', plan: plan({ copy: [100, 1000 * MIB] }), include: true, run: 'pending', ...fields })
const small = (fields: Partial<BatchItem>) =>
  item({ projectId: 'small', plan: plan({ copy: [1, MIB] }), include: true, run: 'pending', ...fields })

function show(s: BatchState, onCancel = () => {}) {
  return render(<SyncingScreen state={s} progress={batchProgress(s)} onCancel={onCancel} />)
}

const percentText = () => document.querySelector('[data-slot="overall-percent"]')?.textContent

describe('SyncingScreen', () => {
  it('shows a batch of a large and a small project just under 100 % after the large one', () => {
    show(state([big({ run: 'done', report: syncResult() }), small({ run: 'running', syncProgress: null })]))
    expect(percentText()).toBe('99%')
    expect(screen.getByRole('heading', { name: 'Syncing 2 projects' })).toBeTruthy()
    expect(screen.getByRole('group', { name: 'Current project: SMALL' })).toBeTruthy()
    expect(screen.getByText('Projects in this batch')).toBeTruthy()
  })

  it('never shows a lower percentage within one sync phase, and starts again in the next', () => {
    const running = (doneBytes: number) =>
      state([
        big({ run: 'running', syncProgress: syncPayload({ doneBytes, totalBytes: 1000 * MIB, totalFiles: 100 }) }),
      ])
    const view = show(running(600 * MIB))
    expect(percentText()).toBe('59%')
    view.rerender(
      <SyncingScreen state={running(100 * MIB)} progress={batchProgress(running(100 * MIB))} onCancel={() => {}} />,
    )
    expect(percentText()).toBe('59%')
    const next = { ...running(100 * MIB), syncStartedAt: 99 }
    view.rerender(<SyncingScreen state={next} progress={batchProgress(next)} onCancel={() => {}} />)
    expect(percentText()).toBe('9%')
  })

  it('counts the error badge from the larger error count of finished projects and the running errors', () => {
    const listed = [1, 2, 3].map((n) => ({ path: `f${n}`, message: 'x' }))
    show(
      state([
        big({ run: 'done', report: syncResult({ errorCount: 5, errors: listed }) }),
        small({ run: 'running', syncProgress: syncPayload({ errors: 1, totalBytes: MIB, totalFiles: 1 }) }),
      ]),
    )
    expect(screen.getByText('6 errors')).toBeTruthy()
  })

  it('shows the file being worked on and the threads', () => {
    show(
      state([
        big({
          run: 'running',
          syncProgress: syncPayload({
            currentFile: 'Assets/Art/hero.png',
            threads: 8,
            totalBytes: 1000 * MIB,
            totalFiles: 100,
          }),
        }),
      ]),
    )
    const strip = document.querySelector('[data-slot="current-file"]') as HTMLElement
    expect(within(strip).getByText('Assets/Art/hero.png')).toBeTruthy()
    expect(within(strip).getByText('8 threads')).toBeTruthy()
    expect(screen.queryByText('Projects in this batch')).toBeNull()
    expect(screen.queryByRole('group', { name: /^Current project/ })).toBeNull()
  })

  it('reads the figures while deleting', () => {
    const history = addSample(createSpeedHistory(), {
      x: 0.01,
      speed: 0,
      elapsedMs: 200,
      projectIndex: 0,
      doneBytes: 0,
      copying: false,
      deleting: true,
    })
    show(
      state(
        [big({ run: 'running', syncProgress: syncPayload({ phase: 'deleting', deleteDone: 40, deleteTotal: 120 }) })],
        {
          speedHistory: history,
        },
      ),
    )
    expect(screen.getByText('Deleted items')).toBeTruthy()
    expect(screen.getByText('of 120')).toBeTruthy()
    expect(screen.getByText('Deleting…')).toBeTruthy()
  })

  it('asks before cancelling and cancels only on "Cancel sync"', () => {
    const onCancel = vi.fn()
    show(state([big({ run: 'running' }), small({})]), onCancel)
    fireEvent.click(screen.getByRole('button', { name: 'Cancel the batch sync' }))
    const dialog = screen.getByRole('alertdialog', { name: 'Cancel the sync?' })
    expect(within(dialog).getByText(/the remaining 1 project won't run/)).toBeTruthy()
    fireEvent.click(within(dialog).getByRole('button', { name: 'Keep syncing' }))
    expect(onCancel).not.toHaveBeenCalled()
    fireEvent.click(screen.getByRole('button', { name: 'Cancel the batch sync' }))
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Cancel sync' }))
    expect(onCancel).toHaveBeenCalledTimes(1)
  })

  it('disables "Cancel" while cancelling and says so', () => {
    show(state([big({ run: 'running' })], { cancelling: true }))
    expect((screen.getByRole('button', { name: 'Cancel sync' }) as HTMLButtonElement).disabled).toBe(true)
    expect(screen.getByRole('status').textContent).toBe('Cancelling…')
  })
})
