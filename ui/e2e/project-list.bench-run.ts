// The project list with many projects, measured in the page (run by
// bench/project_list_bench.sh): from the first paint until every folder
// badge has settled, then one refresh of every folder (a window focus), then
// ticking a project. For each it prints the wall time, the page's main-thread
// processor time, the long tasks (over 50 ms) and the inspect_project calls
// (how many, and the most at once); nothing is asserted about the figures.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import path from 'node:path'
import type { CDPSession } from 'playwright-core'
import { afterAll, it } from 'vitest'
import { type AppSession, openApp } from './bridge-harness'
import { callScript } from './page-calls'

const COUNTS = (process.env.PROJECT_LIST_BENCH_COUNTS ?? '200,500').split(',').map(Number)

const root = mkdtempSync(path.join(tmpdir(), 'vellamir-bench-list-'))
let session: AppSession | null = null
afterAll(async () => {
  await session?.close()
  rmSync(root, { recursive: true, force: true })
})

// Half the projects share one Unity source; every target is its own folder,
// some existing and empty, some not made yet.
function projects(count: number) {
  const source = path.join(root, 'Game')
  mkdirSync(path.join(source, 'Assets'), { recursive: true })
  mkdirSync(path.join(source, 'ProjectSettings'), { recursive: true })
  writeFileSync(path.join(source, 'ProjectSettings', 'ProjectVersion.txt'), 'm_EditorVersion: 2022.3.10f1\n')
  return Array.from({ length: count }, (_, i) => {
    const target = path.join(root, `targets-${count}`, `t${i}`)
    if (i % 3 === 0) mkdirSync(target, { recursive: true })
    return {
      id: `p${i}`,
      name: `Project ${i}`,
      source: i % 2 === 0 ? source : path.join(root, `sources-${count}`, `s${i}`),
      target,
      scope: { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] },
      targetAck: false,
      lastRun:
        i % 4 === 0
          ? {
              finishedAt: Date.now() - i * 60_000,
              outcome: 'success',
              durationMs: 1000,
              bytesWritten: 1,
              filesWritten: 1,
              deleted: 0,
              errorCount: 0,
            }
          : null,
    }
  })
}

async function mainThreadMs(cdp: CDPSession): Promise<number> {
  const { metrics } = (await cdp.send('Performance.getMetrics')) as { metrics: Array<{ name: string; value: number }> }
  return (metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0) * 1000
}

// `fresh`: count only what happens from here on (the first measurement
// keeps what the page did while it loaded).
async function measure(label: string, cdp: CDPSession, act: () => Promise<void>, fresh = true): Promise<void> {
  const page = session!.page
  if (fresh) {
    await page.evaluate(() => {
      window.__benchLongTasks = []
      window.__e2eCalls!.length = 0
      window.__e2eMaxRunning!.inspect_project = 0
    })
  }
  const cpu = await mainThreadMs(cdp)
  const start = Date.now()
  await act()
  const wall = Date.now() - start
  const used = (await mainThreadMs(cdp)) - cpu
  const figures = await page.evaluate(() => ({
    long: window.__benchLongTasks!,
    calls: window.__e2eCalls!.filter((call) => call === 'inspect_project').length,
    atOnce: window.__e2eMaxRunning!.inspect_project ?? 0,
  }))
  const longest = figures.long.length ? Math.max(...figures.long).toFixed(0) : '0'
  console.log(
    `${label.padEnd(34)} wall ${String(wall).padStart(6)} ms  main thread ${used.toFixed(0).padStart(6)} ms  ` +
      `long tasks ${String(figures.long.length).padStart(3)} (longest ${longest} ms)  ` +
      `inspect_project ${figures.calls} (at most ${figures.atOnce} at once)`,
  )
}

const settled = () =>
  session!.page.waitForFunction(
    () => {
      const badges = document.querySelectorAll('[data-slot=folder-badge]')
      return badges.length > 0 && ![...badges].some((badge) => badge.textContent?.endsWith('Checking…'))
    },
    null,
    { timeout: 300_000, polling: 200 },
  )

declare global {
  interface Window {
    __benchLongTasks?: number[]
  }
}

const probe = `(() => {
  window.__benchLongTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__benchLongTasks.push(entry.duration);
  }).observe({ type: 'longtask', buffered: true });
})()`

it('prints the project list figures', async () => {
  console.log(
    `load average at start: ${loadavg()
      .map((n) => n.toFixed(2))
      .join(' ')}`,
  )
  for (const count of COUNTS) {
    session = await openApp({
      settings: { projects: projects(count) },
      initScript: `${callScript()};${probe}`,
      waitForApp: false,
    })
    const cdp = await session.context.newCDPSession(session.page)
    await cdp.send('Performance.enable')
    const page = session.page
    await measure(
      `${count} projects: load until settled`,
      cdp,
      async () => {
        await page.getByRole('heading', { name: 'Vellamir' }).waitFor({ timeout: 120_000 })
        await settled()
      },
      false,
    )
    await measure(`${count} projects: refresh every folder`, cdp, async () => {
      await page.evaluate(() => window.dispatchEvent(new Event('focus')))
      await page.waitForFunction(
        (expected) => window.__e2eCalls!.filter((call) => call === 'inspect_project').length >= expected,
        new Set(projects(count).flatMap((p) => [p.source, p.target])).size,
        { timeout: 300_000, polling: 200 },
      )
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)))
    })
    // Timed inside the page, from the click to the painted footer, without
    // the test driver's own work.
    let painted = 0
    await measure(`${count} projects: tick one project`, cdp, async () => {
      painted = await page.evaluate(async () => {
        const box = document.querySelector('[aria-label="Select Project 1"]') as HTMLElement
        const summary = document.querySelector('[data-testid=footer-summary]')!
        const start = performance.now()
        box.click()
        await new Promise<void>((resolve) => {
          const check = () => (summary.textContent!.startsWith('1 of') ? resolve() : requestAnimationFrame(check))
          check()
        })
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
        return performance.now() - start
      })
    })
    console.log(`${count} projects: tick one project, click to painted footer ${painted.toFixed(0)} ms`)
    const nodes = await page.evaluate(() => document.querySelectorAll('*').length)
    console.log(`${count} projects: ${nodes} elements in the page`)
    await session.close()
    session = null
  }
  console.log(
    `load average at end: ${loadavg()
      .map((n) => n.toFixed(2))
      .join(' ')}`,
  )
})
