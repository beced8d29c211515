// Runs the interface against the real core: starts vellamir-test-bridge
// with its own temporary application-data folder, opens the page in
// Debian's headless Chromium (playwright-core), and cleans everything up.
//
// Options:
//   settings      text or JSON value written to settings.json before start
//   themeHint     value put in the page's local storage under "vellamir.theme"
//                 before any script of the page runs (first load only)
//   colorScheme   the system preference the browser reports ('light'|'dark')
//   initScript    more code to run in the page before its own scripts
//   waitForApp    false to return before the header has rendered
//   beforePage    runs with the started bridge before the page is opened
//                 (for example to give the bridge an update service)
//   fakeClock     the page's clock is Playwright's (it runs on its own;
//                 context.clock.fastForward skips ahead)
//
// Environment: VELLAMIR_TEST_BRIDGE (required) names the bridge executable;
// VELLAMIR_CHROMIUM overrides /usr/bin/chromium.
import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { createInterface } from 'node:readline'
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core'
import { afterAll, afterEach } from 'vitest'

export const APP_DATA_FOLDER = 'de.corvatek.vellamir'
const CHROMIUM = process.env.VELLAMIR_CHROMIUM ?? '/usr/bin/chromium'
// Flags for a closed network and a root user: no sandbox, no GPU, and no
// background traffic that this machine's network would refuse. On a loaded
// machine the GPU process (which draws in software here) can miss its
// watchdog; that must neither end it nor, after a few restarts, the browser.
const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-gpu-watchdog',
  '--disable-gpu-process-crash-limit',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export interface BridgeOptions {
  settings?: string | unknown
  env?: Record<string, string>
}

export interface DialogQueue {
  pickFolder?: Array<string | null>
  confirm?: boolean[]
  // The bridge's stand-in for the power-off program: null accepts, an
  // object fails with that exit code and message.
  shutdown?: Array<null | { exitCode: number; stderr?: string }>
}

export interface RunningBridge {
  url: string // the page address, token included
  origin: string
  token: string
  configHome: string // XDG_CONFIG_HOME of the bridge
  appDataDir: string // configHome/de.corvatek.vellamir
  settingsPath: string
  // Calls a command from the test itself (not through the page).
  call<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>
  queueDialogs(queue: DialogQueue): Promise<void>
  // A slow drive: every flush of a target's file system first waits this long;
  // a flush under way follows a new value (0 ends it).
  slowDrive(flushDelayMs: number): Promise<void>
  // What the page asked of the scripted shell; `shutdowns` counts the
  // shutdown_system requests that reached the stand-in.
  dialogLog(): Promise<{ messages: Array<{ title: string; message: string; kind: string }>; shutdowns: number }>
  stderr(): string
  stop(): Promise<void>
}

function bridgeExecutable(): string {
  const exe = process.env.VELLAMIR_TEST_BRIDGE
  if (!exe) {
    throw new Error('VELLAMIR_TEST_BRIDGE must name the vellamir-test-bridge executable (ctest sets it).')
  }
  return exe
}

function waitForUrlLine(child: ChildProcess, stderr: () => string, timeoutMs = 60_000): Promise<string> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! })
    const fail = (why: string) => {
      clearTimeout(timer)
      lines.close()
      reject(new Error(`${why}\n--- bridge stderr ---\n${stderr()}`))
    }
    const timer = setTimeout(() => fail('The test bridge printed no address in time.'), timeoutMs)
    lines.on('line', (line) => {
      const match = /^VELLAMIR_BRIDGE_URL=(\S+)$/.exec(line.trim())
      if (!match) return
      clearTimeout(timer)
      child.off('exit', onExit)
      resolve(match[1])
    })
    const onExit = (code: number | null, signal: string | null) =>
      fail(`The test bridge ended before it printed its address (code ${code}, signal ${signal}).`)
    child.once('exit', onExit)
    child.once('error', (error) => fail(`The test bridge could not start: ${error.message}`))
  })
}

export async function startBridge(options: BridgeOptions = {}): Promise<RunningBridge> {
  const configHome = mkdtempSync(path.join(tmpdir(), 'vellamir-e2e-config-'))
  const appDataDir = path.join(configHome, APP_DATA_FOLDER)
  const settingsPath = path.join(appDataDir, 'settings.json')
  if (options.settings !== undefined) {
    mkdirSync(appDataDir, { recursive: true })
    const text = typeof options.settings === 'string' ? options.settings : JSON.stringify(options.settings, null, 2)
    writeFileSync(settingsPath, text)
  }

  const child = spawn(bridgeExecutable(), [], {
    env: { ...process.env, XDG_CONFIG_HOME: configHome, ...options.env },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let errText = ''
  child.stderr!.on('data', (chunk: Buffer) => {
    errText += chunk.toString()
  })
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()))

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM')
      const killer = setTimeout(() => child.kill('SIGKILL'), 5_000)
      await exited
      clearTimeout(killer)
    }
    rmSync(configHome, { recursive: true, force: true })
  }

  let url: string
  try {
    url = await waitForUrlLine(child, () => errText)
  } catch (error) {
    await stop()
    throw error
  }
  const parsed = new URL(url)
  const token = parsed.searchParams.get('token') ?? ''
  const origin = parsed.origin

  async function post(pathname: string, body: unknown): Promise<unknown> {
    const response = await fetch(`${origin}${pathname}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Vellamir-Token': token },
      body: JSON.stringify(body),
    })
    const text = await response.text()
    if (!response.ok) throw new Error(`${pathname} answered ${response.status}: ${text}`)
    return text ? JSON.parse(text) : null
  }

  return {
    url,
    origin,
    token,
    configHome,
    appDataDir,
    settingsPath,
    async call<T>(cmd: string, args: Record<string, unknown> = {}) {
      const answer = (await post('/api/call', { cmd, args })) as { ok?: T; err?: string }
      if ('err' in answer) throw new Error(answer.err)
      return answer.ok as T
    },
    async queueDialogs(queue) {
      await post('/api/test/dialogs', queue)
    },
    async slowDrive(flushDelayMs) {
      await post('/api/test/drive', { flushDelayMs })
    },
    async dialogLog() {
      const response = await fetch(`${origin}/api/test/dialogs`, { headers: { 'X-Vellamir-Token': token } })
      if (!response.ok) throw new Error(`/api/test/dialogs answered ${response.status}`)
      return response.json()
    },
    stderr: () => errText,
    stop,
  }
}

export interface AppOptions extends BridgeOptions {
  themeHint?: string
  colorScheme?: 'light' | 'dark'
  initScript?: string
  waitForApp?: boolean
  beforePage?: (bridge: RunningBridge) => Promise<void>
  fakeClock?: boolean
}

export interface AppSession {
  bridge: RunningBridge
  context: BrowserContext
  page: Page
  // Everything the page wrote to its console ("warning: Could not …") and
  // every uncaught error, for assertions and for diagnosing a failure.
  console: string[]
  pageErrors: string[]
  // Requests the page made that did not succeed.
  failedRequests: string[]
  // Closes the page's context and stops the bridge; safe to call twice.
  close(): Promise<void>
}

// One Chromium per test file, launched on first use and again if it ever
// ends; every session gets a fresh context (its own storage, cookies and
// colour scheme). Starting a browser is the slowest and least dependable
// step on a loaded machine, so it happens once, not once per test.
let browser: Browser | null = null
let launching: Promise<Browser> | null = null
// Chromium's own last lines (its standard error and Playwright's notes on
// the process), quoted when a page or the browser goes away.
const browserLog: string[] = []

function noteBrowser(line: string) {
  browserLog.push(line)
  if (browserLog.length > 40) browserLog.splice(0, browserLog.length - 40)
}

function sharedBrowser(): Promise<Browser> {
  if (browser?.isConnected()) return Promise.resolve(browser)
  launching ??= chromium
    .launch({
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_FLAGS,
      timeout: 120_000,
      logger: {
        isEnabled: (name) => name === 'browser',
        log: (_name, _severity, message) => noteBrowser(String(message)),
      },
    })
    .then((launched) => {
      browser = launched
      launched.on('disconnected', () => noteBrowser('(the browser has ended)'))
      return launched
    })
    .finally(() => {
      launching = null
    })
  return launching
}

afterAll(async () => {
  const ending = browser
  browser = null
  await ending?.close().catch(() => {})
})

function tail(text: string, lines = 30): string {
  return text.split('\n').slice(-lines).join('\n')
}

// What a failed start or a vanished page leaves to go on.
function openingFailure(step: string, error: unknown, bridge: RunningBridge | null, page: Page | null): Error {
  const message = error instanceof Error ? error.message : String(error)
  const state = [
    `browser ${browser?.isConnected() ? 'still running' : 'not running'}`,
    page ? `page ${page.isClosed() ? 'closed' : 'open'}` : 'no page yet',
  ].join(', ')
  return new Error(
    `openApp: ${step} failed (${state}): ${message}\n` +
      `--- Chromium's last lines ---\n${browserLog.join('\n') || '(none)'}\n` +
      `--- bridge stderr ---\n${bridge ? tail(bridge.stderr()) || '(empty)' : '(not started)'}`,
    { cause: error },
  )
}

// A page that vanished while opening (its browser or renderer ended under
// load) says nothing about the interface: such a start is tried once more.
// A fault of the page's own would fail the second start the same way.
class VanishedWhileOpening extends Error {}

async function openOnce(options: AppOptions): Promise<AppSession> {
  let step = 'starting the test bridge'
  let bridge: RunningBridge | null = null
  let context: BrowserContext | null = null
  let page: Page | null = null
  let closing: Promise<void> | null = null
  let crashed = false
  const close = () =>
    (closing ??= (async () => {
      // A context that does not close within the deadline belongs to a
      // browser in trouble: end that browser rather than wait on it.
      let timer: ReturnType<typeof setTimeout> | undefined
      const closed = context
        ? await Promise.race([
            context.close().then(
              () => true,
              () => true,
            ),
            new Promise<boolean>((resolve) => (timer = setTimeout(() => resolve(false), 30_000))),
          ])
        : true
      clearTimeout(timer)
      if (!closed) await browser?.close().catch(() => {})
      await bridge?.stop()
    })())
  try {
    bridge = await startBridge(options)
    step = 'launching Chromium'
    const launched = await sharedBrowser()
    step = 'opening a browser context'
    context = await launched.newContext({
      colorScheme: options.colorScheme ?? 'light',
      viewport: { width: 980, height: 760 },
    })
    // A safety net for a loaded machine; tests wait for what they expect.
    context.setDefaultTimeout(60_000)
    context.setDefaultNavigationTimeout(90_000)
    if (options.themeHint !== undefined) {
      // Only before the first load of this tab: a reload keeps what the
      // page itself wrote since.
      await context.addInitScript((hint) => {
        try {
          if (window.sessionStorage.getItem('vellamir.e2e.hintSet')) return
          window.sessionStorage.setItem('vellamir.e2e.hintSet', '1')
          window.localStorage.setItem('vellamir.theme', hint)
        } catch {
          // storage off: the page reads no hint
        }
      }, options.themeHint)
    }
    if (options.initScript) await context.addInitScript({ content: options.initScript })
    if (options.fakeClock) await context.clock.install()

    page = await context.newPage()
    const session: AppSession = { bridge, context, page, console: [], pageErrors: [], failedRequests: [], close }
    page.on('console', (message) => session.console.push(`${message.type()}: ${message.text()}`))
    page.on('pageerror', (error) => session.pageErrors.push(error.message))
    page.on('crash', () => {
      crashed = true
      session.pageErrors.push('the page crashed')
    })
    page.on('requestfailed', (request) =>
      session.failedRequests.push(`${request.url()} ${request.failure()?.errorText}`),
    )
    page.on('response', (response) => {
      if (response.status() >= 400) session.failedRequests.push(`${response.url()} ${response.status()}`)
    })

    step = 'preparing the bridge'
    await options.beforePage?.(bridge)
    step = 'loading the page'
    await page.goto(bridge.url)
    step = 'waiting for the header'
    if (options.waitForApp !== false) await page.getByRole('heading', { name: 'Vellamir' }).waitFor()
    return session
  } catch (error) {
    const vanished = page !== null && (crashed || page.isClosed() || !browser?.isConnected())
    const failure = openingFailure(step, error, bridge, page)
    await close()
    throw vanished ? new VanishedWhileOpening(failure.message, { cause: error }) : failure
  }
}

export async function openApp(options: AppOptions = {}): Promise<AppSession> {
  try {
    return await openOnce(options)
  } catch (error) {
    if (!(error instanceof VanishedWhileOpening)) throw error
    console.warn(`${error.message}\n(starting again with a fresh bridge and context)`)
    return openOnce(options)
  }
}

// Call at the top of a test file: the returned open() starts a session
// that is closed after the test that opened it. A session whose opening
// outlived its test (the test timed out meanwhile) is closed at once
// rather than left to the next test.
export function openAppsClosedAfterEach(): (options?: AppOptions) => Promise<AppSession> {
  let sessions: AppSession[] = []
  let testsEnded = 0
  afterEach(async () => {
    testsEnded += 1
    // Sessions opened from here on belong to the next test.
    const ending = sessions
    sessions = []
    for (const session of ending) await session.close()
  })
  return async (options = {}) => {
    const openedIn = testsEnded
    const session = await openApp(options)
    if (testsEnded !== openedIn) {
      await session.close()
      throw new Error('openApp: the test ended before its app had opened; the session was closed.')
    }
    sessions.push(session)
    return session
  }
}
