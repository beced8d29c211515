// The test bridge's transport: POST /api/call for commands, one
// Server-Sent Events stream (/api/events) for all events. Every request
// carries the bridge's token; the page learns it from its own address.
import { CommandError, type EventHandler, type Transport, type Unlisten } from './transport'

interface EventSourceLike {
  readonly readyState: number
  onopen: ((ev: Event) => unknown) | null
  onerror: ((ev: Event) => unknown) | null
  addEventListener(type: string, listener: (ev: MessageEvent) => void): void
  close(): void
}

export interface HttpTransportOptions {
  token: string | null
  base?: string // '' for the page's own origin
  fetch?: typeof fetch
  EventSource?: new (url: string) => EventSourceLike
}

const OPEN = 1

export function createHttpTransport(options: HttpTransportOptions): Transport {
  const base = options.base ?? ''
  const doFetch = options.fetch ?? ((input, init) => fetch(input, init))
  const EventSourceImpl = options.EventSource ?? (globalThis.EventSource as HttpTransportOptions['EventSource'])
  const token = options.token

  const listeners = new Map<string, Set<EventHandler>>()
  let source: EventSourceLike | null = null
  let opened = false
  let waiting: Array<{ resolve(): void; reject(error: Error): void }> = []

  function dispatch(name: string, data: string) {
    const set = listeners.get(name)
    if (!set || set.size === 0) return
    let payload: unknown
    try {
      payload = JSON.parse(data)
    } catch {
      console.warn('Could not read a backend event:', name, data)
      return
    }
    for (const handler of [...set]) handler(payload)
  }

  function openSource(): EventSourceLike {
    if (!EventSourceImpl) throw new Error('This browser cannot receive events from the test bridge.')
    const url = `${base}/api/events${token ? `?token=${encodeURIComponent(token)}` : ''}`
    const es = new EventSourceImpl(url)
    opened = false
    es.onopen = () => {
      opened = true
      const ready = waiting
      waiting = []
      for (const w of ready) w.resolve()
    }
    es.onerror = () => {
      // Once open, the browser reconnects by itself. Before that, a refusal
      // or an unreachable bridge fails every subscription that waits.
      if (opened) return
      es.close()
      if (source === es) source = null
      const failed = waiting
      waiting = []
      for (const w of failed) w.reject(new Error('The event stream of the test bridge could not be opened.'))
    }
    for (const name of listeners.keys()) es.addEventListener(name, (ev) => dispatch(name, ev.data))
    return es
  }

  function ensureEventName(name: string) {
    if (!listeners.has(name)) {
      listeners.set(name, new Set())
      source?.addEventListener(name, (ev) => dispatch(name, ev.data))
    }
  }

  function removeHandler(name: string, entry: EventHandler) {
    listeners.get(name)?.delete(entry)
    const any = [...listeners.values()].some((set) => set.size > 0)
    if (!any && source) {
      source.close()
      source = null
    }
  }

  return {
    kind: 'http',
    async call(cmd, args) {
      const headers: Record<string, string> = { 'Content-Type': 'application/json' }
      if (token) headers['X-Vellamir-Token'] = token
      const response = await doFetch(`${base}/api/call`, {
        method: 'POST',
        headers,
        body: JSON.stringify({ cmd, args }),
      })
      const text = await response.text()
      if (!response.ok) {
        throw new Error(`The test bridge refused the call (${response.status}): ${text.trim()}`)
      }
      let body: unknown
      try {
        body = JSON.parse(text)
      } catch {
        throw new Error(`The test bridge sent an answer that is not JSON: ${text.slice(0, 200)}`)
      }
      if (body && typeof body === 'object') {
        if ('ok' in body) return (body as { ok: unknown }).ok
        if ('err' in body) {
          const { err, kind } = body as { err: unknown; kind?: unknown }
          throw new CommandError(
            typeof err === 'string' ? err : JSON.stringify(err),
            typeof kind === 'string' ? kind : null,
          )
        }
      }
      throw new Error(`The test bridge sent an answer without a result: ${text.slice(0, 200)}`)
    },
    listen(event, handler) {
      ensureEventName(event)
      const entry: EventHandler = (payload) => handler(payload)
      listeners.get(event)!.add(entry)
      const unlisten: Unlisten = () => removeHandler(event, entry)
      try {
        if (!source) source = openSource()
      } catch (error) {
        unlisten()
        return Promise.reject(error)
      }
      if (opened && source.readyState === OPEN) return Promise.resolve(unlisten)
      return new Promise<Unlisten>((resolve, reject) => {
        waiting.push({
          resolve: () => resolve(unlisten),
          reject: (error) => {
            unlisten()
            reject(error)
          },
        })
      })
    },
  }
}
