// A throw-away update service for end-to-end tests: a Minisign key pair
// made at test time with Debian's `minisign` (never stored), packages signed
// with it, and a loopback HTTP server that answers the updater's check and
// serves the packages. The test bridge is pointed at it with
// configureUpdater(); its installs go to a stand-in (updaterReport()).
//
// The answer format is docs/updates.md.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer, type ServerResponse } from 'node:http'
import type { AddressInfo } from 'node:net'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { RunningBridge } from './bridge-harness'

export interface UpdateKeys {
  // The Base64 text of the public-key file, as the build stores the key.
  publicKey: string
  // The .minisig text for `content`.
  sign(content: Buffer, trustedComment: string, options?: { legacy?: boolean }): string
  dispose(): void
}

export function makeUpdateKeys(): UpdateKeys {
  const dir = mkdtempSync(path.join(tmpdir(), 'vellamir-e2e-keys-'))
  const pub = path.join(dir, 'key.pub')
  const sec = path.join(dir, 'key.sec')
  execFileSync('minisign', ['-G', '-W', '-p', pub, '-s', sec], { stdio: 'pipe' })
  let counter = 0
  return {
    publicKey: readFileSync(pub).toString('base64'),
    sign(content, trustedComment, options = {}) {
      const file = path.join(dir, `signed-${counter++}`)
      writeFileSync(file, content)
      const args = ['-S', '-s', sec, '-m', file, '-t', trustedComment]
      if (options.legacy) args.push('-l')
      execFileSync('minisign', args, { stdio: 'pipe' })
      return readFileSync(`${file}.minisig`, 'utf8')
    },
    dispose: () => rmSync(dir, { recursive: true, force: true }),
  }
}

export interface OfferedRelease {
  version: string
  notes?: string | null
  date?: string | null
  package: Buffer
  // The .minisig text (sent as its Base64 text, as a server would).
  signature: string
  // The size announced; the package's own size when left out.
  size?: number
}

// A package of `bytes` bytes signed for `version`, or with `tamper` one byte
// changed after signing.
export function signedRelease(
  keys: UpdateKeys,
  version: string,
  options: { bytes?: number; tamper?: boolean; notes?: string | null; date?: string | null } = {},
): OfferedRelease {
  const content = Buffer.alloc(options.bytes ?? 600_000, 0x5a)
  content.write(`vellamir ${version}`)
  const signature = keys.sign(content, `version:${version}`)
  if (options.tamper) content[content.length >> 1] ^= 0x01
  return { version, package: content, signature, notes: options.notes, date: options.date }
}

export interface UpdateServer {
  origin: string
  // The check address template for configureUpdater().
  endpoint: string
  // What the next checks find: a release, or null for "no update" (204).
  // With pauseAfterBytes the package download stops after that many bytes
  // until resumeDownload().
  offer(release: OfferedRelease | null, options?: { pauseAfterBytes?: number }): void
  resumeDownload(): void
  // Every path asked for, in order.
  requests: string[]
  close(): Promise<void>
}

export async function startUpdateServer(): Promise<UpdateServer> {
  let release: OfferedRelease | null = null
  let pauseAfter: number | undefined
  let resume: (() => void) | null = null
  let resumed = Promise.resolve()
  const requests: string[] = []
  const open = new Set<ServerResponse>()

  const server = createServer((req, res) => {
    const url = req.url ?? '/'
    requests.push(url)
    open.add(res)
    res.on('close', () => open.delete(res))
    if (url.startsWith('/api/update/')) {
      if (!release) {
        res.writeHead(204).end()
        return
      }
      const answer = {
        version: release.version,
        notes: release.notes ?? null,
        date: release.date ?? null,
        url: `${origin}/packages/vellamir_${release.version}.deb`,
        size: release.size ?? release.package.length,
        signature: Buffer.from(release.signature).toString('base64'),
      }
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(answer))
      return
    }
    if (release && url === `/packages/vellamir_${release.version}.deb`) {
      const body = release.package
      res.writeHead(200, { 'Content-Type': 'application/vnd.debian.binary-package', 'Content-Length': body.length })
      if (pauseAfter === undefined) {
        res.end(body)
        return
      }
      res.write(body.subarray(0, pauseAfter))
      void resumed.then(() => res.end(body.subarray(pauseAfter)))
      return
    }
    res.writeHead(404).end()
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`

  return {
    origin,
    endpoint: `${origin}/api/update/{{target}}/{{arch}}/{{current_version}}`,
    offer(next, options = {}) {
      release = next
      pauseAfter = options.pauseAfterBytes
      resumed = new Promise<void>((resolve) => {
        resume = resolve
      })
      if (pauseAfter === undefined) resume?.()
    },
    resumeDownload: () => resume?.(),
    requests,
    async close() {
      resume?.()
      for (const res of open) res.destroy()
      await new Promise<void>((resolve) => server.close(() => resolve()))
    },
  }
}

export interface UpdaterSettings {
  endpoint: string | null
  publicKey?: string
  // What a copy that cannot install says (refused before downloading).
  installRefusal?: string | null
  // What a failed install says.
  installFailure?: string | null
}

export interface UpdaterReport {
  configured: boolean
  installs: Array<{ version: string; bytes: number | null }>
  restarts: number
}

async function bridgeRequest(bridge: RunningBridge, method: 'GET' | 'POST', body?: unknown): Promise<unknown> {
  const response = await fetch(`${bridge.origin}/api/test/updater`, {
    method,
    headers: { 'Content-Type': 'application/json', 'X-Vellamir-Token': bridge.token },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const text = await response.text()
  if (!response.ok) throw new Error(`/api/test/updater answered ${response.status}: ${text}`)
  return JSON.parse(text)
}

export async function configureUpdater(bridge: RunningBridge, settings: UpdaterSettings): Promise<void> {
  await bridgeRequest(bridge, 'POST', settings)
}

export async function updaterReport(bridge: RunningBridge): Promise<UpdaterReport> {
  return (await bridgeRequest(bridge, 'GET')) as UpdaterReport
}
