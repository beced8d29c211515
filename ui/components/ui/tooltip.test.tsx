// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { Tip } from './tooltip'

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

describe('Tip lazy', () => {
  it('makes nothing until the pointer enters, then opens on hover like any tooltip', async () => {
    vi.useFakeTimers()
    render(
      <Tip lazy content="Name differs only in letter case — renamed">
        <span>update</span>
      </Tip>,
    )
    expect(screen.getByText('update').hasAttribute('data-state')).toBe(false)
    fireEvent.pointerOver(screen.getByText('update'))
    // The element under the pointer is now the tooltip's trigger.
    const trigger = screen.getByText('update')
    expect(trigger.getAttribute('data-state')).toBe('closed')
    fireEvent.pointerMove(trigger, { pointerType: 'mouse' })
    await act(async () => {
      vi.advanceTimersByTime(1000)
    })
    expect(trigger.getAttribute('data-state')).toMatch(/open/)
    expect(screen.getAllByText('Name differs only in letter case — renamed').length).toBeGreaterThan(0)
  })
})

describe('Tip lazy and the keyboard', () => {
  it('makes the tooltip when its element takes the focus, and shows it at once', () => {
    render(
      <Tip lazy content="Edit">
        <button type="button">pencil</button>
      </Tip>,
    )
    const button = screen.getByRole('button', { name: 'pencil' })
    expect(button.hasAttribute('data-state')).toBe(false)
    act(() => button.focus())
    expect(screen.getByRole('button', { name: 'pencil' }).getAttribute('data-state')).toMatch(/open/)
    expect(screen.getByRole('tooltip').textContent).toBe('Edit')
    // The focus stays where the keyboard put it.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'pencil' }))
  })
})
