import { describe, expect, it, vi } from 'vitest'
import { createHttpTransport } from './http'
import { readBridgeToken } from './index'
import { CommandError } from './transport'
import { createWebkitTransport, type WebkitHost } from './webkit'

function webkitHost() {
  const posted: Array<{ id: number; cmd: string; args: unknown }> = []
  const host: WebkitHost = {
    webkit: { messageHandlers: { vellamir: { postMessage: (text: string) => posted.push(JSON.parse(text)) } } },
  }
  return { host, posted }
}

describe('webkit transport', () => {
  it('posts {id, cmd, args} and settles each call by its id, in any order', async () => {
    const { host, posted } = webkitHost()
    const t = createWebkitTransport(host)
    const first = t.call('default_scope', {})
    const second = t.call('inspect_project', { path: '/p' })
    const third = t.call('scan', {})
    expect(posted).toEqual([
      { id: 1, cmd: 'default_scope', args: {} },
      { id: 2, cmd: 'inspect_project', args: { path: '/p' } },
      { id: 3, cmd: 'scan', args: {} },
    ])
    host.__vellamirResolve!(2, false, 'No such folder.')
    host.__vellamirResolve!(3, false, 'Cancelled', 'cancelled')
    host.__vellamirResolve!(1, true, { includeRootFiles: true, folders: ['Assets'] })
    await expect(first).resolves.toEqual({ includeRootFiles: true, folders: ['Assets'] })
    const error = await second.catch((e: unknown) => e)
    expect(error).toBeInstanceOf(CommandError)
    expect(error).toMatchObject({ message: 'No such folder.', kind: null })
    await expect(third).rejects.toMatchObject({ message: 'Cancelled', kind: 'cancelled' })
    // A late or repeated answer is ignored.
    host.__vellamirResolve!(1, true, 'again')
  })

  it('rejects when the page is not inside the window', async () => {
    const t = createWebkitTransport({})
    await expect(t.call('thread_info', {})).rejects.toThrow('The window shell is not reachable from this page.')
  })

  it('delivers events in order to each subscription until it unlistens', async () => {
    const { host } = webkitHost()
    const t = createWebkitTransport(host)
    const seen: string[] = []
    const handler = (p: unknown) => seen.push(`a${(p as { n: number }).n}`)
    const offA = await t.listen('scan-progress', handler)
    const offB = await t.listen('scan-progress', handler) // same function twice: two subscriptions
    await t.listen('sync-progress', (p) => seen.push(`s${(p as { n: number }).n}`))
    host.__vellamirEvent!('scan-progress', { n: 1 })
    host.__vellamirEvent!('sync-progress', { n: 2 })
    offA()
    host.__vellamirEvent!('scan-progress', { n: 3 })
    offB()
    host.__vellamirEvent!('scan-progress', { n: 4 })
    host.__vellamirEvent!('other', { n: 5 })
    expect(seen).toEqual(['a1', 'a1', 's2', 'a3'])
  })
})

class FakeEventSource {
  static last: FakeEventSource | null = null
  readyState = 0
  onopen: ((ev: Event) => unknown) | null = null
  onerror: ((ev: Event) => unknown) | null = null
  closed = false
  listeners = new Map<string, Array<(ev: MessageEvent) => void>>()
  constructor(public url: string) {
    FakeEventSource.last = this
  }
  addEventListener(type: string, listener: (ev: MessageEvent) => void) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener])
  }
  close() {
    this.closed = true
    this.readyState = 2
  }
  open() {
    this.readyState = 1
    this.onopen?.(new Event('open'))
  }
  fail() {
    this.readyState = 2
    this.onerror?.(new Event('error'))
  }
  emit(type: string, data: string) {
    for (const l of this.listeners.get(type) ?? []) l({ data } as MessageEvent)
  }
}

function jsonResponse(status: number, body: string): Response {
  return new Response(body, { status })
}

describe('http transport', () => {
  it('sends the command with the token and reads {ok} and {err}', async () => {
    const fetch = vi.fn(async (_url: string, init: RequestInit) => {
      const { cmd } = JSON.parse(init.body as string)
      if (cmd === 'thread_info') return jsonResponse(200, '{"ok":{"logicalCpus":2,"autoThreads":2,"maxThreads":32}}')
      return cmd === 'scan'
        ? jsonResponse(200, '{"err":"Cancelled","kind":"cancelled"}')
        : jsonResponse(200, '{"err":"No such folder."}')
    })
    const t = createHttpTransport({ token: 'tok', fetch: fetch as unknown as typeof globalThis.fetch })
    await expect(t.call('thread_info', {})).resolves.toEqual({ logicalCpus: 2, autoThreads: 2, maxThreads: 32 })
    const [url, init] = fetch.mock.calls[0]
    expect(url).toBe('/api/call')
    expect(init.method).toBe('POST')
    expect((init.headers as Record<string, string>)['X-Vellamir-Token']).toBe('tok')
    expect(JSON.parse(init.body as string)).toEqual({ cmd: 'thread_info', args: {} })
    const error = await t.call('scan', {}).catch((e: unknown) => e)
    expect(error).toBeInstanceOf(CommandError)
    expect(error).toMatchObject({ message: 'Cancelled', kind: 'cancelled' })
    await expect(t.call('inspect_project', {})).rejects.toMatchObject({ message: 'No such folder.', kind: null })
  })

  it.each([
    [403, 'Forbidden: bad token', 'The test bridge refused the call (403): Forbidden: bad token'],
    [200, 'not json', 'The test bridge sent an answer that is not JSON: not json'],
    [200, '{"neither":1}', 'The test bridge sent an answer without a result: {"neither":1}'],
  ])('a %s answer "%s" fails clearly', async (status, body, message) => {
    const fetch = async () => jsonResponse(status, body)
    const t = createHttpTransport({ token: null, fetch: fetch as unknown as typeof globalThis.fetch })
    await expect(t.call('thread_info', {})).rejects.toThrow(message)
  })

  it('null is a value: {"ok": null} resolves with null', async () => {
    const fetch = async () => jsonResponse(200, '{"ok":null}')
    const t = createHttpTransport({ token: null, fetch: fetch as unknown as typeof globalThis.fetch })
    await expect(t.call('discard_plans', { planIds: [] })).resolves.toBeNull()
  })

  it('opens one event stream, resolves subscriptions when it opens and dispatches in order', async () => {
    const t = createHttpTransport({ token: 'a b', EventSource: FakeEventSource })
    const seen: unknown[] = []
    const pendingA = t.listen('scan-progress', (p) => seen.push(p))
    const pendingB = t.listen('sync-progress', (p) => seen.push(p))
    const es = FakeEventSource.last!
    expect(es.url).toBe('/api/events?token=a%20b')
    let resolved = false
    void pendingA.then(() => (resolved = true))
    await Promise.resolve()
    expect(resolved).toBe(false)
    es.open()
    const offA = await pendingA
    const offB = await pendingB
    es.emit('scan-progress', '{"opId":1,"phase":"source","entries":0}')
    es.emit('sync-progress', '{"opId":2}')
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    es.emit('scan-progress', 'not json') // dropped with a warning
    expect(warn).toHaveBeenCalledWith('Could not read a backend event:', 'scan-progress', 'not json')
    warn.mockRestore()
    offA()
    es.emit('scan-progress', '{"opId":1,"phase":"compare","entries":3}')
    expect(seen).toEqual([{ opId: 1, phase: 'source', entries: 0 }, { opId: 2 }])
    expect(es.closed).toBe(false)
    offB()
    expect(es.closed).toBe(true) // nobody listens any more
  })

  it('fails waiting subscriptions when the stream cannot open, and tries afresh next time', async () => {
    const t = createHttpTransport({ token: null, EventSource: FakeEventSource })
    const pending = t.listen('scan-progress', () => {})
    const first = FakeEventSource.last!
    expect(first.url).toBe('/api/events')
    first.fail()
    await expect(pending).rejects.toThrow('The event stream of the test bridge could not be opened.')
    const again = t.listen('scan-progress', () => {})
    expect(FakeEventSource.last).not.toBe(first)
    FakeEventSource.last!.open()
    await expect(again).resolves.toBeTypeOf('function')
  })
})

describe('readBridgeToken', () => {
  function memory(initial: Record<string, string> = {}) {
    const data = new Map(Object.entries(initial))
    return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), data }
  }

  it('takes the address token and keeps it for a reload without one', () => {
    const storage = memory()
    expect(readBridgeToken('?token=abc', storage)).toBe('abc')
    expect(readBridgeToken('', storage)).toBe('abc')
  })

  it('prefers a new address token over the kept one', () => {
    expect(readBridgeToken('?token=new', memory({ 'vellamir.bridgeToken': 'old' }))).toBe('new')
  })

  it('works without storage', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied')
      },
      setItem: () => {
        throw new Error('denied')
      },
    }
    expect(readBridgeToken('?token=t', broken)).toBe('t')
    expect(readBridgeToken('', broken)).toBeNull()
    expect(readBridgeToken('', null)).toBeNull()
  })
})
