// Where the pointer was last seen in the page (its last move or press), so
// that a dialog that opens on its own can keep a dangerous button out
// from under it.

let last: { x: number; y: number } | null = null

if (typeof document !== 'undefined') {
  const note = (event: PointerEvent) => {
    last = { x: event.clientX, y: event.clientY }
  }
  document.addEventListener('pointermove', note, { capture: true, passive: true })
  document.addEventListener('pointerdown', note, { capture: true, passive: true })
}

export function lastPointer(): { x: number; y: number } | null {
  return last
}

export interface Box {
  top: number
  bottom: number
  left: number
  right: number
}

// How far to move a dialog (`box`) up (negative) or down so that the
// button `danger` inside it ends at least `margin` pixels from the pointer;
// 0 when it already does. The smaller move that keeps the dialog inside the
// viewport wins.
export function shiftClearOfPointer(
  danger: Box,
  box: Box,
  pointer: { x: number; y: number } | null,
  viewportHeight: number,
  margin = 24,
): number {
  if (pointer === null) return 0
  const near =
    pointer.x >= danger.left - margin &&
    pointer.x <= danger.right + margin &&
    pointer.y >= danger.top - margin &&
    pointer.y <= danger.bottom + margin
  if (!near) return 0
  const up = pointer.y - margin - danger.bottom
  const down = pointer.y + margin - danger.top
  const fits = (shift: number) => box.top + shift >= 8 && box.bottom + shift <= viewportHeight - 8
  const [nearer, further] = -up <= down ? [up, down] : [down, up]
  if (fits(nearer)) return nearer
  if (fits(further)) return further
  return nearer
}

// How far to move a dialog (`box`) up or down so that its safe button
// (`safe`) lies under the pointer, where the button the user last pressed
// was: a stray second click then lands on it. 0 when the pointer is not
// within the button's width, already on it, or the move would take the
// dialog out of the viewport.
export function shiftUnderPointer(
  safe: Box,
  box: Box,
  pointer: { x: number; y: number } | null,
  viewportHeight: number,
): number {
  if (pointer === null || pointer.x < safe.left || pointer.x > safe.right) return 0
  if (pointer.y >= safe.top && pointer.y <= safe.bottom) return 0
  const shift = Math.round(pointer.y - (safe.top + safe.bottom) / 2)
  const fits = box.top + shift >= 8 && box.bottom + shift <= viewportHeight - 8
  return fits ? shift : 0
}
