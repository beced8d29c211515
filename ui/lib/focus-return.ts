// Where the keyboard focus goes back to when a dialog or confirmation
// closes: the control that opened it, or, when that control is gone or
// unavailable, a place the caller names, or else the current screen's
// heading. A dialog notes its origin when it opens (focusOrigin) and hands
// it back when it closes (returnFocus).

// The element each screen marks as its focusable heading.
export const SCREEN_HEADING_SELECTOR = '[data-screen-heading]'

// The element that last took the focus, kept while a dialog opening in the
// same commit removes it (a menu's item, say).
let lastFocused: HTMLElement | null = null
let tracking = false

function track(): void {
  if (tracking || typeof document === 'undefined') return
  tracking = true
  document.addEventListener(
    'focusin',
    (event) => {
      if (event.target instanceof HTMLElement) lastFocused = event.target
    },
    true,
  )
}
track()

// A menu's item stands for the button that opened the menu: the item is
// gone once the menu closes.
function menuTrigger(element: HTMLElement): HTMLElement | null {
  const menu = element.closest('[role="menu"]')
  if (!menu) return element
  const id = menu.getAttribute('aria-labelledby')
  return id ? document.getElementById(id) : null
}

// The control that has (or last had) the focus as a dialog opens.
export function focusOrigin(): HTMLElement | null {
  const active = document.activeElement
  const element = active instanceof HTMLElement && active !== document.body ? active : lastFocused
  return element ? menuTrigger(element) : null
}

export function screenHeading(): HTMLElement | null {
  return document.querySelector<HTMLElement>(SCREEN_HEADING_SELECTOR)
}

function takesFocus(element: HTMLElement | null | undefined): element is HTMLElement {
  if (!element || !element.isConnected) return false
  if ((element as HTMLButtonElement).disabled) return false
  return element.getClientRects().length > 0
}

function focusLost(): boolean {
  const active = document.activeElement
  return !active || active === document.body || !active.isConnected
}

function focusOn(element: HTMLElement | null | undefined): boolean {
  if (!takesFocus(element)) return false
  element.focus()
  return document.activeElement === element
}

// Focuses the origin when it is still there and takes the focus. Without
// it, the fallback or else the screen's heading take the focus, unless the
// focus has already gone somewhere (a dialog closed together with this one
// has placed it, or a new screen took it).
export function returnFocus(origin: HTMLElement | null, fallback?: () => HTMLElement | null): void {
  if (focusOn(origin) || !focusLost()) return
  if (!focusOn(fallback?.())) focusOn(screenHeading())
}
