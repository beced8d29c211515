// The shell's updater operations as the page calls them through the test
// bridge, against a loopback update server with a key made for the test.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { openApp, type AppSession } from './bridge-harness'
import {
  configureUpdater,
  makeUpdateKeys,
  signedRelease,
  startUpdateServer,
  updaterReport,
  type UpdateKeys,
  type UpdateServer,
} from './update-server'

let app: AppSession
let keys: UpdateKeys
let server: UpdateServer

interface Offer {
  rid: number
  currentVersion: string
  version: string
  notes: string | null
  date: string | null
}
type DownloadEvent = { rid: number; event: string; contentLength?: number | null; chunkLength?: number }

// Checks, downloads and (when asked) installs from inside the page; every
// failure comes back as its kind and sentence.
function runUpdate(install: boolean) {
  return app.page.evaluate(async (install) => {
    const { bridge } = window.__vellamirTest!
    const events: DownloadEvent[] = []
    const stop = await bridge.listen('updater-download', (payload) => events.push(payload as DownloadEvent))
    const steps: string[] = []
    try {
      const offer = (await bridge.invoke('updater.check', { timeoutMs: 15000 })) as Offer | null
      steps.push(`check ${offer ? offer.version : 'none'}`)
      if (!offer) return { offer, events, steps }
      await bridge.invoke('updater.download', { rid: offer.rid, timeoutMs: 600000 })
      steps.push('downloaded')
      // The last event may still be on its way on the event stream.
      const deadline = Date.now() + 5000
      while (!events.some((e) => e.event === 'finished') && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 20))
      }
      if (install) {
        await bridge.invoke('updater.install', { rid: offer.rid })
        steps.push('installed')
      }
      await bridge.invoke('updater.release', { rid: offer.rid })
      return { offer, events, steps }
    } catch (error) {
      const { message, kind } = error as Error & { kind?: string | null }
      steps.push(`failed (${kind ?? 'no kind'}): ${message}`)
      return { offer: null, events, steps }
    } finally {
      stop()
    }
  }, install)
}

beforeAll(async () => {
  keys = makeUpdateKeys()
  server = await startUpdateServer()
  app = await openApp()
})

afterAll(async () => {
  await app?.close()
  await server?.close()
  keys?.dispose()
})

beforeEach(async () => {
  await configureUpdater(app.bridge, { endpoint: server.endpoint, publicKey: keys.publicKey })
})

describe('the updater through the page', () => {
  it('finds, downloads, verifies and installs a signed newer version, then restarts', async () => {
    server.offer(signedRelease(keys, '0.2.0', { notes: 'Faster scans.', date: '2025-03-01T12:00:00Z' }))
    const result = await runUpdate(true)
    expect(result.steps).toEqual(['check 0.2.0', 'downloaded', 'installed'])
    expect(result.offer).toMatchObject({ currentVersion: '0.1.0', version: '0.2.0', notes: 'Faster scans.' })
    expect(result.events[0]).toEqual({ rid: result.offer!.rid, event: 'started', contentLength: 600_000 })
    expect(result.events.at(-1)).toEqual({ rid: result.offer!.rid, event: 'finished' })
    const progress = result.events.filter((e) => e.event === 'progress').reduce((sum, e) => sum + e.chunkLength!, 0)
    expect(progress).toBe(600_000)
    expect(server.requests.some((r) => /^\/api\/update\/linux\/\w+\/0\.1\.0$/.test(r))).toBe(true)
    const report = await updaterReport(app.bridge)
    expect(report.installs.at(-1)).toEqual({ version: '0.2.0', bytes: 600_000 })
    expect(report.restarts).toBe(1)
  })

  it('refuses a tampered package and installs nothing', async () => {
    const before = await updaterReport(app.bridge)
    server.offer(signedRelease(keys, '0.2.1', { tamper: true }))
    const result = await runUpdate(true)
    expect(result.steps).toEqual([
      'check 0.2.1',
      'failed (signature): The downloaded update failed the signature check and was not installed.',
    ])
    expect(await updaterReport(app.bridge)).toEqual(before)
  })

  it('answers null when there is no update and says so when there is no update service', async () => {
    server.offer(null)
    expect((await runUpdate(false)).steps).toEqual(['check none'])
    await configureUpdater(app.bridge, { endpoint: null })
    expect((await runUpdate(false)).steps).toEqual(['failed (other): No update service is available.'])
  })
})
