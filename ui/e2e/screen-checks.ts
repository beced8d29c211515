// What a user sees and reaches, read from the page: where the keyboard
// focus is, what the toasts cover, what is in view.
import type { Locator, Page } from 'playwright-core'

// The focused element's name (its aria-label, its label or its text); ""
// for the page's body.
export function focusedName(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement as (HTMLElement & { labels?: NodeListOf<HTMLLabelElement> }) | null
    if (!el || el === document.body) return ''
    return el.getAttribute('aria-label') ?? el.labels?.[0]?.innerText.trim() ?? el.innerText.trim()
  })
}

// The names of the controls a shown toast covers.
export function controlsUnderToasts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const toasts = [...document.querySelectorAll<HTMLElement>('[data-sonner-toast]')]
      .filter((toast) => toast.getAttribute('data-visible') !== 'false')
      .map((toast) => toast.getBoundingClientRect())
      .filter((box) => box.width > 0 && box.height > 0)
    // Behind a modal dialog only the dialog's controls can be reached.
    const dialogs = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')]
    const root = dialogs.at(-1) ?? document.body
    const controls = root.querySelectorAll<HTMLElement>(
      'button, a[href], input, textarea, [role="switch"], [role="checkbox"], [role="tab"], [role="radio"], ' +
        '[role="menuitem"], [role="combobox"], [tabindex="0"]',
    )
    const covered: string[] = []
    for (const control of controls) {
      if (control.closest('[data-sonner-toaster]')) continue
      const box = control.getBoundingClientRect()
      if (box.width < 2 || box.height < 2) continue
      const overlaps = toasts.some(
        (toast) => box.left < toast.right && toast.left < box.right && box.top < toast.bottom && toast.top < box.bottom,
      )
      if (overlaps) covered.push(control.getAttribute('aria-label') ?? control.innerText.trim())
    }
    return covered
  })
}

// The element lies inside the window and a click at its centre reaches it.
export function inViewAndOnTop(element: Locator): Promise<boolean> {
  return element.evaluate((el) => {
    const box = el.getBoundingClientRect()
    const inside = box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)
    return inside && hit !== null && (hit === el || el.contains(hit))
  })
}
