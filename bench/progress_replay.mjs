#!/usr/bin/env node
// Replays sync-progress events into the syncing screen in headless Chromium
// and prints how long each event takes (controller, render and layout: in
// wall time per event, and the page's main-thread processor time over the
// whole replay divided by the events), whether the speed history stays
// bounded, and the page's memory.
//
//   node bench/progress_replay.mjs [--events N] [--runs N]
//
// Builds bench/progress_replay/ with the interface's Vite setup into a
// temporary folder, serves it on 127.0.0.1 and opens it in Debian's
// chromium (VELLAMIR_CHROMIUM overrides /usr/bin/chromium). Needs the
// interface's packages (ui/node_modules).
import { createReadStream, mkdtempSync, rmSync } from 'node:fs'
import { createServer } from 'node:http'
import { createRequire } from 'node:module'
import { loadavg, tmpdir } from 'node:os'
import path from 'node:path'
import { pathToFileURL } from 'node:url'

const root = path.resolve(import.meta.dirname, '..')
const ui = path.join(root, 'ui')
const page = path.join(import.meta.dirname, 'progress_replay')
const fromUi = createRequire(path.join(ui, 'package.json'))
const load = (name) => import(pathToFileURL(fromUi.resolve(name)).href)

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`)
  return at > 0 ? Number(process.argv[at + 1]) : fallback
}
const events = option('events', 20_000)
const runs = option('runs', 3)

// Bare imports of the page resolve from the interface's packages.
const resolveFromUi = {
  name: 'resolve-from-ui',
  enforce: 'pre',
  async resolveId(id, importer) {
    if (!importer?.startsWith(page) || id.startsWith('.') || id.startsWith('/') || id.includes('\0')) return null
    return this.resolve(id, path.join(ui, 'main.tsx'), { skipSelf: true })
  },
}

async function buildPage(outDir) {
  const { build } = await load('vite')
  const react = (await load('@vitejs/plugin-react')).default
  const tailwind = (await load('@tailwindcss/vite')).default
  await build({
    configFile: false,
    root: page,
    logLevel: 'warn',
    plugins: [resolveFromUi, react(), tailwind()],
    build: { outDir, emptyOutDir: true, target: 'es2022', reportCompressedSize: false },
  })
}

function serve(folder) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' }
  const server = createServer((req, res) => {
    const file = path.join(folder, path.normalize(new URL(req.url, 'http://x').pathname === '/' ? 'index.html' : new URL(req.url, 'http://x').pathname))
    if (!file.startsWith(folder)) return res.writeHead(403).end()
    res.setHeader('Content-Type', types[path.extname(file)] ?? 'application/octet-stream')
    createReadStream(file)
      .on('error', () => res.writeHead(404).end())
      .pipe(res)
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)))
}

const fmt = (ms) => ms.toFixed(3)

// Milliseconds of main-thread work so far: in tasks, and in script, style
// and layout.
async function mainThread(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics')
  const value = (name) => (metrics.find((m) => m.name === name)?.value ?? 0) * 1000
  return {
    TaskDuration: value('TaskDuration'),
    ScriptDuration: value('ScriptDuration'),
    RecalcStyleDuration: value('RecalcStyleDuration'),
    LayoutDuration: value('LayoutDuration'),
  }
}

async function main() {
  const out = mkdtempSync(path.join(tmpdir(), 'vellamir-replay-'))
  const playwright = await load('playwright-core')
  const chromium = playwright.chromium ?? playwright.default.chromium
  let server
  let browser
  try {
    await buildPage(out)
    server = await serve(out)
    const url = `http://127.0.0.1:${server.address().port}/?events=${events}`
    browser = await chromium.launch({
      executablePath: process.env.VELLAMIR_CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--enable-precise-memory-info', '--no-first-run', '--js-flags=--expose-gc'],
    })
    console.log(`load average at start: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`)
    const results = []
    for (let run = 1; run <= runs; run++) {
      const tab = await browser.newPage({ viewport: { width: 980, height: 760 } })
      const errors = []
      tab.on('pageerror', (error) => errors.push(error.message))
      const cdp = await tab.context().newCDPSession(tab)
      // Durations in thread time: the processor time of the page's main
      // thread, which a busy machine does not inflate.
      await cdp.send('Performance.enable', { timeDomain: 'threadTicks' })
      await tab.goto(url)
      await tab.waitForFunction(() => window.__replayReady === true)
      const before = await mainThread(cdp)
      await tab.evaluate(() => window.__startReplay())
      await tab.waitForFunction(() => window.__replayResult !== undefined, null, { timeout: 1_800_000, polling: 1000 })
      const after = await mainThread(cdp)
      const result = await tab.evaluate(() => window.__replayResult)
      result.mainThreadMs = Object.fromEntries(Object.keys(after).map((key) => [key, after[key] - before[key]]))
      await tab.close()
      if (result.error || errors.length > 0) throw new Error(result.error ?? errors.join('\n'))
      results.push(result)
      const e = result.perEventMs
      console.log(
        `run ${run}: ${result.events} events in ${(result.wallMs / 1000).toFixed(1)} s; per event mean ${fmt(e.mean)} ms, ` +
          `median ${fmt(e.median)}, p95 ${fmt(e.p95)}, p99 ${fmt(e.p99)}, max ${fmt(e.max)}; ` +
          `first 1000 ${fmt(e.firstThousandMean)}, last 1000 ${fmt(e.lastThousandMean)}`,
      )
      const cpu = result.mainThreadMs
      const perEvent = (ms) => fmt(ms / result.events)
      console.log(
        `       main-thread processor time per event ${perEvent(cpu.TaskDuration)} ms ` +
          `(script ${perEvent(cpu.ScriptDuration)}, style ${perEvent(cpu.RecalcStyleDuration)}, layout ${perEvent(cpu.LayoutDuration)})`,
      )
      console.log(
        `       history ${result.history.slots} slots (${result.history.filledSlots} filled, ${result.history.samples} samples, ` +
          `${result.history.boundaries} border), ${result.history.chartPoints} chart points; DOM nodes ${result.domNodes.min}..${result.domNodes.max}; ` +
          `live JS heap after 1,000 events ${(result.heapBytes.start / 1e6).toFixed(1)} MB, at the end ${(result.heapBytes.end / 1e6).toFixed(1)} MB`,
      )
    }
    console.log(`load average at end: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`)
    console.log(JSON.stringify({ bench: 'progress_replay', events, runs: results }))
  } finally {
    await browser?.close()
    server?.close()
    rmSync(out, { recursive: true, force: true })
  }
}

main().catch((error) => {
  console.error(error)
  process.exit(1)
})
