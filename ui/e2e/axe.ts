// Accessibility checks with axe-core inside the page under test.
//
// A check covers the screen as it is and as it looks in the other theme,
// and in each theme every kind of control in it once hovered and once
// focused with the keyboard's visible focus (a hovered red button, a
// focused tab): colours that change on hover or focus are checked too. The
// page is left with its own theme, focus and (moved away) pointer.
import { createRequire } from 'node:module'
import type { Page } from 'playwright-core'

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js')

interface AxeResult {
  violations: Array<{ id: string; impact: string | null; nodes: Array<{ target: unknown[] }> }>
}

export interface AxeOptions {
  // false: only the screen as it is, in its own theme.
  interactions?: boolean
}

// The controls whose look is sampled: one of each look (role and colours
// at rest: a red button, an outlined one, a tab), at most this many.
const MAX_SAMPLES = 8
const SAMPLE = 'data-axe-sample'

// A sample (`optional`) may be gone by the time it is checked: a screen
// that moved on redraws its controls. Hovered or focused, a sample changes
// only its colours: only they are checked.
async function run(page: Page, scope: string | null, optional = false): Promise<string[]> {
  const result = await page.evaluate(
    async ({ scope, optional }) => {
      const axe = (window as unknown as { axe: { run(context: unknown, options: unknown): Promise<unknown> } }).axe
      const context = scope ? document.querySelector(scope) : document
      if (!context && optional) return { violations: [] }
      if (!context) throw new Error(`axe: nothing matches ${scope}`)
      const only = optional ? { runOnly: { type: 'rule', values: ['color-contrast'] } } : {}
      return (await axe.run(context, { resultTypes: ['violations'], ...only })) as AxeResult
    },
    { scope, optional },
  )
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
}

// Colour transitions are switched off while the checks run: a colour is
// read at its end at once, not half-way.
const NO_TRANSITIONS = '*, *::before, *::after { transition-duration: 0s !important; transition-delay: 0s !important; }'

// Until the page has drawn what a change did.
const settle = (page: Page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))

// Marks one control of each kind in the scope (or in the open dialog);
// returns how many.
function markSamples(page: Page, scope: string | null): Promise<number> {
  return page.evaluate(
    ({ scope, max, attribute }) => {
      for (const old of document.querySelectorAll(`[${attribute}]`)) old.removeAttribute(attribute)
      const dialogs = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')]
      const root = scope ? document.querySelector(scope) : (dialogs.at(-1) ?? document.body)
      if (!root) return 0
      const controls = root.querySelectorAll<HTMLElement>(
        'button, a[href], input, textarea, [role="switch"], [role="checkbox"], [role="tab"], [role="radio"], ' +
          '[role="menuitem"], [role="combobox"], [role="option"], [tabindex="0"]',
      )
      const kinds = new Set<string>()
      let count = 0
      for (const control of controls) {
        if (count >= max) break
        if ((control as HTMLButtonElement).disabled || control.getAttribute('aria-disabled') === 'true') continue
        // Focusing a tab that is not chosen would choose it.
        if (control.getAttribute('role') === 'tab' && control.getAttribute('aria-selected') !== 'true') continue
        const box = control.getBoundingClientRect()
        if (box.width < 2 || box.height < 2) continue
        const style = getComputedStyle(control)
        const kind = [
          control.getAttribute('role') ?? control.tagName,
          style.color,
          style.backgroundColor,
          style.borderColor,
        ].join(' ')
        if (kinds.has(kind)) continue
        kinds.add(kind)
        control.setAttribute(attribute, String(count++))
      }
      return count
    },
    { scope, max: MAX_SAMPLES, attribute: SAMPLE },
  )
}

async function checkInteractions(page: Page, scope: string | null, theme: string): Promise<string[]> {
  const found: string[] = []
  const count = await markSamples(page, scope)
  // A sample may be gone by the time it is reached (a screen that moved
  // on redraws its controls): it is passed over.
  for (let i = 0; i < count; i++) {
    const selector = `[${SAMPLE}="${i}"]`
    const centre = await page.evaluate((selector) => {
      const el = document.querySelector(selector)
      if (!el) return null
      el.scrollIntoView({ block: 'nearest' })
      const box = el.getBoundingClientRect()
      const x = box.left + box.width / 2
      const y = box.top + box.height / 2
      const hit = document.elementFromPoint(x, y)
      return hit && (el === hit || el.contains(hit)) ? { x, y } : null
    }, selector)
    if (centre) {
      await page.mouse.move(centre.x, centre.y)
      await settle(page)
      for (const line of await run(page, selector, true)) found.push(`${line} (${theme}, hovered)`)
      await page.mouse.move(0, 0)
    }
    // A key press first: a focus the script gives then shows as the
    // keyboard's focus (:focus-visible).
    await page.keyboard.press('Shift')
    const focused = await page.evaluate((selector) => {
      const el = document.querySelector<HTMLElement>(selector)
      el?.focus()
      return el !== null
    }, selector)
    if (!focused) continue
    await settle(page)
    for (const line of await run(page, selector, true)) found.push(`${line} (${theme}, focused)`)
  }
  await page.evaluate((attribute) => {
    for (const old of document.querySelectorAll(`[${attribute}]`)) old.removeAttribute(attribute)
  }, SAMPLE)
  return found
}

const setDark = (page: Page, dark: boolean) =>
  page.evaluate((on) => document.documentElement.classList.toggle('dark', on), dark)

// Checks the element matched by `selector` (the whole page when none) and
// gives its serious and critical violations as "rule-id: target, target"
// lines: an empty list passes.
export async function axeViolations(page: Page, selector?: string, options: AxeOptions = {}): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeSource })
  const scope = selector ?? null
  if (options.interactions === false) return run(page, scope)

  const wasDark = await page.evaluate(() => document.documentElement.classList.contains('dark'))
  // Focus goes back to where it was; the checks move it.
  await page.evaluate(() => {
    ;(window as unknown as { __axeFocus: Element | null }).__axeFocus = document.activeElement
  })
  const found: string[] = []
  await page.evaluate((css) => {
    const style = document.createElement('style')
    style.id = 'axe-no-transitions'
    style.textContent = css
    document.head.appendChild(style)
  }, NO_TRANSITIONS)
  try {
    for (const dark of [wasDark, !wasDark]) {
      const theme = dark ? 'dark' : 'light'
      await setDark(page, dark)
      await settle(page)
      for (const line of await run(page, scope)) found.push(`${line} (${theme})`)
      found.push(...(await checkInteractions(page, scope, theme)))
    }
  } finally {
    await page.evaluate(() => document.getElementById('axe-no-transitions')?.remove())
    await setDark(page, wasDark)
    await page.evaluate(() => {
      const previous = (window as unknown as { __axeFocus: Element | null }).__axeFocus
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus()
      else (document.activeElement as HTMLElement | null)?.blur()
    })
    await settle(page)
  }
  return found
}
