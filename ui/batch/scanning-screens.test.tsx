// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { batchListTitle, scanRow } from './batch-list'
import type { BatchItem } from './batch-state'
import { CheckingScreen, ScanningScreen } from './scanning-screens'
import { batch, item, plan } from './test-fixtures'

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

describe('batch list rows by scan state', () => {
  it.each<[string, Partial<BatchItem>, string, string | null]>([
    ['skipped', { scan: 'skipped', skipReason: 'No target folder chosen' }, 'Skipped', 'No target folder chosen'],
    ['waiting', { scan: 'pending' }, 'Waiting', null],
    ['scanning before its first event', { scan: 'scanning' }, 'Scanning…', null],
    [
      'scanning',
      { scan: 'scanning', scanProgress: { opId: 1, phase: 'target', entries: 12_480 } },
      'Scanning · 12,480 entries',
      null,
    ],
    ['scanned with changes', { plan: plan({ copy: [1, 1536], delete: [0, 0, 1] }) }, '2 changes · 1.5 KB', null],
    ['scanned, one change', { plan: plan({ copy: [1, 10] }) }, '1 change · 10 B', null],
    ['scanned without changes', { plan: plan() }, 'Already in sync', null],
    [
      'failed',
      { scan: 'failed', scanError: 'Permission denied (os error 13)' },
      'Scan failed',
      'Permission denied (os error 13)',
    ],
    ['cancelled', { scan: 'cancelled' }, 'Cancelled', null],
  ])('%s', (_name, fields, text, detail) => {
    const row = scanRow(item(fields))
    expect(row.text).toBe(text)
    expect(row.detail ?? null).toBe(detail)
  })

  it.each([
    [1, 'Project'],
    [3, '3 projects in this batch'],
  ])('a batch of %s is titled "%s"', (count, title) => {
    expect(batchListTitle(count)).toBe(title)
  })
})

describe('CheckingScreen', () => {
  it('says what is checked and cancels once', () => {
    const onCancel = vi.fn()
    const { rerender } = render(
      <CheckingScreen state={batch({ phase: 'preflight', chosenIds: ['a', 'b'] })} onCancel={onCancel} />,
    )
    expect(screen.getByRole('heading', { name: 'Checking projects' })).toBeTruthy()
    expect(screen.getByText('Checking projects…')).toBeTruthy()
    expect(screen.getByText('Inspecting the folders of 2 projects before scanning.')).toBeTruthy()
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))
    expect(onCancel).toHaveBeenCalledTimes(1)
    rerender(
      <CheckingScreen
        state={batch({ phase: 'preflight', chosenIds: ['a', 'b'], cancelling: true })}
        onCancel={onCancel}
      />,
    )
    expect(screen.getByText('Cancelling…')).toBeTruthy()
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true)
  })
})

describe('ScanningScreen', () => {
  const items = (current: Partial<BatchItem>) => [
    item({ projectId: 'a', name: 'Alpha', plan: plan({ copy: [1, 1] }) }),
    item({ projectId: 's', name: 'Skipped one', scan: 'skipped', skipReason: 'No source folder chosen' }),
    item({ projectId: 'b', name: 'Beta', scan: 'scanning', ...current }),
    item({ projectId: 'c', name: 'Gamma', scan: 'pending' }),
  ]

  it('shows the running project with its step, entries and elapsed time', () => {
    vi.useFakeTimers({ now: 100_000 })
    const state = batch({
      phase: 'scanning',
      items: items({ scanStartedAt: 100_000 - 61_000, scanProgress: { opId: 2, phase: 'compare', entries: 4321 } }),
    })
    render(<ScanningScreen state={state} onCancel={() => {}} />)
    expect(screen.getByRole('heading', { name: 'Scanning 3 projects' })).toBeTruthy()
    const card = document.querySelector('[data-slot="scan-card"]')!
    expect(card.textContent).toContain('Project 2 of 3 · Beta')
    expect(card.textContent).toContain('Comparing…')
    expect(card.textContent).toContain('4,321 entries · 1m 01s elapsed')
    expect(screen.getByRole('progressbar', { name: 'Scanning' })).toBeTruthy()
    expect(screen.getByText('3. Compare').getAttribute('aria-current')).toBe('step')
    expect(card.textContent).not.toContain('Sync now')
    expect(screen.getByRole('list', { name: '4 projects in this batch' }).children).toHaveLength(4)
  })

  it('starts with the first waiting project and marks a batch started "now"', () => {
    const state = batch({
      phase: 'scanning',
      autoSync: true,
      cancelling: true,
      items: [item({ projectId: 'a', name: 'Alpha', scan: 'pending' })],
    })
    render(<ScanningScreen state={state} onCancel={() => {}} />)
    const card = document.querySelector('[data-slot="scan-card"]')!
    expect(card.textContent).toContain('Alpha')
    expect(card.textContent).not.toContain('Project 1 of 1')
    expect(card.textContent).toContain('Cancelling…')
    expect(card.textContent).toContain('Starting… · 0s elapsed')
    expect(card.textContent).toContain(
      'Sync now: syncing starts automatically as soon as the scans finish — no preview.',
    )
    expect(screen.getByRole('list', { name: 'Project' })).toBeTruthy()
  })
})
