import { describe, expect, it } from 'vitest'
import { type Box, shiftClearOfPointer, shiftUnderPointer } from './pointer'

const box = (top: number, bottom: number, left = 300, right = 700): Box => ({ top, bottom, left, right })

describe('shiftClearOfPointer', () => {
  // A dialog from 270 to 490 in a 760 px high window, its button at 440–476.
  const dialog = box(270, 490)
  const button = box(440, 476, 320, 450)
  it.each<{ name: string; pointer: { x: number; y: number } | null; height?: number; shift: number }>([
    { name: 'no pointer seen', pointer: null, shift: 0 },
    { name: 'a pointer far away', pointer: { x: 100, y: 100 }, shift: 0 },
    { name: 'a pointer beside the button, beyond the margin', pointer: { x: 480, y: 458 }, shift: 0 },
    // Up by 42 leaves 24 px under the button's new bottom (434 + 24 = 458).
    { name: 'a pointer on the button: the nearer way', pointer: { x: 400, y: 458 }, shift: -42 },
    { name: 'a pointer at its top edge: down', pointer: { x: 400, y: 445 }, shift: 29 },
    { name: 'within the margin above it', pointer: { x: 400, y: 420 }, shift: 4 },
    // Down by 29 would push the dialog out of a 500 px window: up instead.
    { name: 'no room below', pointer: { x: 400, y: 445 }, height: 500, shift: -55 },
  ])('$name', ({ pointer, height, shift }) => {
    expect(shiftClearOfPointer(button, dialog, pointer, height ?? 760)).toBe(shift)
  })
})

describe('shiftUnderPointer', () => {
  // The same dialog, its safe button at the right, 520–680 × 440–476.
  const dialog = box(270, 490)
  const safe = box(440, 476, 520, 680)
  it.each<{ name: string; pointer: { x: number; y: number } | null; height?: number; shift: number }>([
    { name: 'no pointer seen', pointer: null, shift: 0 },
    { name: 'already on the button', pointer: { x: 600, y: 470 }, shift: 0 },
    { name: 'beside the button', pointer: { x: 700, y: 500 }, shift: 0 },
    { name: 'below it: the dialog moves down', pointer: { x: 600, y: 490 }, shift: 32 },
    { name: 'above it: up', pointer: { x: 530, y: 400 }, shift: -58 },
    { name: 'no room below: stays', pointer: { x: 600, y: 490 }, height: 520, shift: 0 },
  ])('$name', ({ pointer, height, shift }) => {
    expect(shiftUnderPointer(safe, dialog, pointer, height ?? 760)).toBe(shift)
  })
})
