// Accessibility checks with axe-core inside the page under test.
//
// Exports (stable): axeViolations(page, selector?) -> serious and critical
// violations as "rule-id: target, target" lines (an empty list passes).
import { createRequire } from 'node:module'
import type { Page } from 'playwright-core'

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js')

interface AxeResult {
  violations: Array<{ id: string; impact: string | null; nodes: Array<{ target: unknown[] }> }>
}

// Checks the element matched by `selector` (the whole page when none).
export async function axeViolations(page: Page, selector?: string): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeSource })
  const result = await page.evaluate(async (scope) => {
    const axe = (window as unknown as { axe: { run(context: unknown, options: unknown): Promise<unknown> } }).axe
    const context = scope ? document.querySelector(scope) : document
    return (await axe.run(context, { resultTypes: ['violations'] })) as AxeResult
  }, selector ?? null)
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
}
