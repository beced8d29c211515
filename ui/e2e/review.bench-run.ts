// The review of a plan with 20,000 loaded entries, measured in the page
// (run by bench/review_bench.sh, which makes the project). Each step is
// timed from the input event to the first frame painted after the entries
// list shows its result; the figures are printed, nothing is asserted about
// them.
import { loadavg } from 'node:os'
import { afterAll, expect, it } from 'vitest'
import { type AppSession, openApp } from './bridge-harness'

const SOURCE = process.env.REVIEW_BENCH_SRC
const TARGET = process.env.REVIEW_BENCH_DST
const ROUNDS = Number(process.env.REVIEW_BENCH_ROUNDS ?? 5)
const FRAME_MS = 1000 / 60

let session: AppSession | null = null
afterAll(async () => {
  await session?.close()
})

declare global {
  interface Window {
    __benchType?: (text: string) => Promise<{ handler: number; echo: number; list: number }>
    __benchTab?: (label: string) => Promise<number>
    __benchLongTasks?: number[]
    __benchIdle?: () => Promise<void>
  }
}

// Installed in the page: each step dispatches the event the way the browser
// does for a user and waits for the painted frame.
function installProbes(): void {
  const afterPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
  const content = () => document.querySelector('[data-shown-filter]') as HTMLElement
  const until = (ready: () => boolean) =>
    new Promise<void>((resolve, reject) => {
      if (ready()) return resolve()
      const timer = setTimeout(() => reject(new Error('the list never showed the result')), 10_000)
      const watch = new MutationObserver(() => {
        if (!ready()) return
        clearTimeout(timer)
        watch.disconnect()
        resolve()
      })
      watch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true })
    })
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!

  window.__benchLongTasks = []
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__benchLongTasks!.push(entry.duration)
  }).observe({ type: 'longtask' })

  // The same waiting with nothing to do: what the measuring itself costs.
  window.__benchIdle = () => afterPaint()

  window.__benchType = async (text) => {
    const field = document.querySelector('input[aria-label="Filter files by path"]') as HTMLInputElement
    const start = performance.now()
    setValue.call(field, text)
    field.dispatchEvent(new InputEvent('input', { bubbles: true, data: text.slice(-1) || null }))
    // React renders the typed text at once, inside the event.
    const handler = performance.now() - start
    await afterPaint()
    const echo = performance.now() - start
    await until(() => content().dataset.shownFilter === text)
    await afterPaint()
    return { handler, echo, list: performance.now() - start }
  }

  window.__benchTab = async (label) => {
    const tab = [...document.querySelectorAll('[role="tab"]')].find((t) =>
      t.textContent!.startsWith(label),
    ) as HTMLElement
    const kind = tab.getAttribute('id')!.replace(/^.*-trigger-/, '')
    const start = performance.now()
    tab.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))
    await until(() => content().dataset.shownKind === kind)
    await afterPaint()
    return performance.now() - start
  }
}

function split(counters: Record<string, number>, steps: number): string {
  const per = (name: string) => (counters[name] / steps).toFixed(1)
  return `script ${per('ScriptDuration')} ms, style ${per('RecalcStyleDuration')} ms, layout ${per('LayoutDuration')} ms (the rest is painting and the browser's own work)`
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

function stats(values: number[]): string {
  const sorted = [...values].sort((a, b) => a - b)
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  const within = values.filter((v) => v <= FRAME_MS).length
  const ms = (v: number) => `${v.toFixed(1)} ms`
  return `median ${ms(at(0.5))}, p90 ${ms(at(0.9))}, max ${ms(sorted[sorted.length - 1])}; ${within}/${values.length} within one frame (${FRAME_MS.toFixed(1)} ms)`
}

// What a user types: a word letter by letter, then back out, then another.
const TYPING = [
  'a',
  'as',
  'ass',
  'asse',
  'asset',
  'assets',
  'assets/',
  'assets',
  'asset',
  '',
  'm',
  'me',
  'met',
  'meta',
  '',
  's',
  'st',
  'sta',
  'stale',
  '',
]
const TABS = ['New', 'Changed', 'To verify', 'Delete', 'All']

it('measures typing in the filter and switching tabs in a 20,000-entry review', async () => {
  expect(SOURCE && TARGET, 'run bench/review_bench.sh: it makes the project').toBeTruthy()
  const project = {
    id: 'bench',
    name: 'Bench',
    source: SOURCE,
    target: TARGET,
    scope: { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] },
    targetAck: true,
    lastRun: null,
  }
  const load = loadavg()
    .map((v) => v.toFixed(2))
    .join(' ')
  session = await openApp({ settings: { projects: [project] } })
  const { page } = session
  await page.getByRole('button', { name: 'Sync Bench' }).click()
  await page.locator('[data-slot="review-headline"]').waitFor({ timeout: 300_000 })
  const footer = await page.locator('[data-slot="entries-footer"]').textContent()
  console.log(`review ready: ${footer}`)
  await page.evaluate(installProbes)

  // The main thread's processor time per step, from Chromium's own counters
  // in thread time: what the step cost, however busy the machine is.
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' })
  // Milliseconds of main-thread time in tasks, and in script, style and
  // layout among them.
  const COUNTERS = ['TaskDuration', 'ScriptDuration', 'RecalcStyleDuration', 'LayoutDuration'] as const
  type Counters = Record<(typeof COUNTERS)[number], number>
  const counters = async (): Promise<Counters> => {
    const { metrics } = await cdp.send('Performance.getMetrics')
    const value = (name: string) => (metrics.find((m) => m.name === name)?.value ?? 0) * 1000
    return Object.fromEntries(COUNTERS.map((name) => [name, value(name)])) as Counters
  }
  const spent = { typing: zeroCounters(), tabs: zeroCounters() }
  function zeroCounters(): Counters {
    return { TaskDuration: 0, ScriptDuration: 0, RecalcStyleDuration: 0, LayoutDuration: 0 }
  }
  async function cpu<T>(step: () => Promise<T>, into?: Counters): Promise<{ value: T; cpu: number }> {
    const before = await counters()
    const value = await step()
    const after = await counters()
    if (into) for (const name of COUNTERS) into[name] += after[name] - before[name]
    return { value, cpu: after.TaskDuration - before.TaskDuration }
  }

  const idle: number[] = []
  const handler: number[] = []
  const echo: number[] = []
  const list: number[] = []
  const typingCpu: number[] = []
  const tabs: number[] = []
  const tabCpu: number[] = []
  for (let round = 0; round < ROUNDS; round += 1) {
    for (let i = 0; i < 5; i += 1) idle.push((await cpu(() => page.evaluate(() => window.__benchIdle!()))).cpu)
    for (const text of TYPING) {
      const step = await cpu(() => page.evaluate((t) => window.__benchType!(t), text), spent.typing)
      handler.push(step.value.handler)
      echo.push(step.value.echo)
      list.push(step.value.list)
      typingCpu.push(step.cpu)
    }
    for (const label of TABS) {
      const step = await cpu(() => page.evaluate((l) => window.__benchTab!(l), label), spent.tabs)
      tabs.push(step.value)
      tabCpu.push(step.cpu)
    }
  }
  const base = median(idle)
  const net = (values: number[]) => values.map((v) => Math.max(0, v - base))
  const longTasks = await page.evaluate(() => window.__benchLongTasks!)
  console.log(
    [
      `load average at start: ${load}; now: ${loadavg()
        .map((v) => v.toFixed(2))
        .join(' ')}`,
      `main-thread processor time of one measuring step with nothing to do: ${base.toFixed(1)} ms (taken off the figures below)`,
      `keystroke, main-thread work until the filtered list is painted (${typingCpu.length}): ${stats(net(typingCpu))}`,
      `tab switch, main-thread work until the list is painted (${tabCpu.length}): ${stats(net(tabCpu))}`,
      `of which, per keystroke on average: ${split(spent.typing, typingCpu.length)}`,
      `of which, per tab switch on average: ${split(spent.tabs, tabCpu.length)}`,
      `wall time, keystroke handled with the field's text rendered: ${stats(handler)}`,
      `wall time, keystroke to the field painted: ${stats(echo)}`,
      `wall time, keystroke to the filtered list painted: ${stats(list)}`,
      `wall time, tab switch to the list painted: ${stats(tabs)}`,
      `long tasks (over 50 ms) during the run: ${longTasks.length}${longTasks.length ? ` (longest ${Math.max(...longTasks).toFixed(0)} ms)` : ''}`,
    ].join('\n'),
  )
})
