// The page served from the executable's embedded table, talking to the
// real core through the test bridge.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { ScanProgress, PlanSummary } from '../lib/client'
import { openApp, type AppSession } from './bridge-harness'

let app: AppSession

beforeAll(async () => {
  app = await openApp()
})

afterAll(async () => {
  await app?.close()
})

describe('the embedded page', () => {
  it('loads index.html, its one script and one style sheet from the bridge', async () => {
    const { page, bridge } = app
    await expect(page.title()).resolves.toBe('Vellamir')
    const assets = await page.evaluate(() => ({
      scripts: [...document.querySelectorAll('script[src]')].map((s) => (s as HTMLScriptElement).src),
      styles: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => (l as HTMLLinkElement).href),
    }))
    expect(assets.scripts).toHaveLength(1)
    expect(assets.scripts[0]).toMatch(new RegExp(`^${bridge.origin}/assets/index-[\\w-]+\\.js$`))
    expect(assets.styles).toHaveLength(1)
    expect(assets.styles[0]).toMatch(new RegExp(`^${bridge.origin}/assets/index-[\\w-]+\\.css$`))
    await page
      .getByText('Mirror the parts of a Unity project that matter — Library and friends stay untouched.')
      .waitFor()
    await page.getByRole('button', { name: 'Settings' }).waitFor()
    expect(app.failedRequests).toEqual([])
    expect(app.pageErrors).toEqual([])
  })

  it('renders its text in the embedded Geist typeface', async () => {
    const fonts = await app.page.evaluate(async () => {
      await document.fonts.ready
      const loaded = [...document.fonts].filter(
        (f) => f.family.replace(/"/g, '') === 'Geist Variable' && f.status === 'loaded',
      )
      const files = performance
        .getEntriesByType('resource')
        .map((e) => new URL(e.name).pathname)
        .filter((p) => p.endsWith('.woff2'))
      const heading = document.querySelector('h1')!
      return {
        loaded: loaded.length,
        files,
        family: getComputedStyle(heading).fontFamily,
        check: document.fonts.check('600 16px "Geist Variable"', 'Vellamir'),
      }
    })
    expect(fonts.family.startsWith('"Geist Variable"')).toBe(true)
    expect(fonts.loaded).toBeGreaterThanOrEqual(1)
    expect(fonts.check).toBe(true)
    // The Latin subset came from the embedded table.
    expect(fonts.files.some((f) => /^\/assets\/geist-latin-wght-normal-[\w-]+\.woff2$/.test(f))).toBe(true)
  })

  it('reaches the core: a new project starts with the default scope the core answered, and thread_info arrives', async () => {
    const { page } = app
    await page.getByRole('button', { name: 'Add your first project' }).click()
    const editor = page.getByTestId('project-editor')
    await expect
      .poll(() => editor.getByTestId('scope-folder').allTextContents())
      .toEqual(['Assets', 'Packages', 'ProjectSettings'])
    await expect(editor.getByRole('switch', { name: 'Root files' }).getAttribute('aria-checked')).resolves.toBe('true')
    await editor.getByRole('button', { name: 'Cancel' }).click()
    await editor.waitFor({ state: 'detached' })
    const expected = await app.bridge.call<{ autoThreads: number }>('thread_info')
    const answered = await page.evaluate(() => window.__vellamirTest!.client.threadInfo())
    expect(answered).toEqual(expected)
  })
})

describe('a command and its events through the page', () => {
  let folders: string

  beforeAll(() => {
    folders = mkdtempSync(path.join(tmpdir(), 'vellamir-e2e-scan-'))
    for (const rel of ['source/Assets/a.txt', 'source/Assets/Sub/b.txt', 'source/ProjectSettings/p.asset']) {
      mkdirSync(path.dirname(path.join(folders, rel)), { recursive: true })
      writeFileSync(path.join(folders, rel), `content of ${rel}`)
    }
    mkdirSync(path.join(folders, 'target'))
  })

  afterAll(() => rmSync(folders, { recursive: true, force: true }))

  it('scan answers with its plan after scan-progress events that arrive in order', async () => {
    const { page } = app
    const result = await page.evaluate(
      async ({ source, target }) => {
        const { client, bridge } = window.__vellamirTest!
        const events: ScanProgress[] = []
        let answered = -1
        const stop = client.subscribeBackendEvents({ onScanProgress: (p) => events.push(p) })
        // Subscribing completes later; once this one has, the page's one
        // event stream is open and the subscription above has completed too.
        const probe = await bridge.listen('scan-progress', () => {})
        probe()
        const summary: PlanSummary = await client.scan({
          source,
          target,
          scope: { includeRootFiles: true, folders: ['Assets', 'ProjectSettings'] },
          opId: 41,
          threads: 2,
        })
        answered = events.length
        // The last event may still be on its way on the event stream.
        const deadline = Date.now() + 5000
        while (!events.some((e) => e.phase === 'compare') && Date.now() < deadline) {
          await new Promise((r) => setTimeout(r, 20))
        }
        stop()
        await client.discardPlans([summary.planId])
        return { events, answered, summary }
      },
      { source: path.join(folders, 'source'), target: path.join(folders, 'target') },
    )

    expect(result.summary.copy.files).toBe(3)
    expect(result.summary.source).toBe(path.join(folders, 'source'))
    const { events } = result
    expect(events.length).toBeGreaterThanOrEqual(2)
    expect(events.every((e) => e.opId === 41)).toBe(true)
    expect(events[0]).toEqual({ opId: 41, phase: 'source', entries: 0 })
    expect(events[events.length - 1].phase).toBe('compare')
    // Phases only move forward; counts never go back within a phase.
    const rank = { source: 0, target: 1, compare: 2 }
    for (let i = 1; i < events.length; i++) {
      const [a, b] = [events[i - 1], events[i]]
      expect(rank[b.phase]).toBeGreaterThanOrEqual(rank[a.phase])
      if (a.phase === b.phase) expect(b.entries).toBeGreaterThanOrEqual(a.entries)
    }
  })

  it('a refused command reaches the page as the core sentence', async () => {
    const text = await app.page.evaluate(async () => {
      const { client } = window.__vellamirTest!
      try {
        await client.runSync({ planId: 999_999, opId: 42, threads: null })
        return 'resolved'
      } catch (error) {
        return client.errorText(error)
      }
    })
    expect(text).toBe('This scan result is no longer valid. Please scan again.')
  })
})
