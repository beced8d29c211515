// The window shell's transport. The page posts {id, cmd, args} as JSON text
// to the "vellamir" script message handler; the shell answers through
// window.__vellamirResolve(id, ok, value[, kind]) and delivers events through
// window.__vellamirEvent(name, payload), always on the page's thread and in
// the order they happened.
import { CommandError, type EventHandler, type Transport, type Unlisten } from './transport'

interface MessageHandler {
  postMessage(message: string): void
}

export interface WebkitHost {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> }
  __vellamirResolve?: (id: number, ok: boolean, value: unknown, kind?: unknown) => void
  __vellamirEvent?: (name: string, payload: unknown) => void
}

interface Pending {
  resolve(value: unknown): void
  reject(error: Error): void
}

export function createWebkitTransport(host: WebkitHost): Transport {
  let nextId = 1
  const pending = new Map<number, Pending>()
  const listeners = new Map<string, Set<EventHandler>>()

  host.__vellamirResolve = (id, ok, value, kind) => {
    const entry = pending.get(id)
    if (!entry) return
    pending.delete(id)
    if (ok) entry.resolve(value)
    else
      entry.reject(
        new CommandError(
          typeof value === 'string' ? value : JSON.stringify(value),
          typeof kind === 'string' ? kind : null,
        ),
      )
  }

  host.__vellamirEvent = (name, payload) => {
    const set = listeners.get(name)
    if (!set) return
    // A copy: a handler may unlisten while the event is delivered.
    for (const handler of [...set]) handler(payload)
  }

  return {
    kind: 'webkit',
    call(cmd, args) {
      const handler = host.webkit?.messageHandlers?.vellamir
      if (!handler) return Promise.reject(new Error('The window shell is not reachable from this page.'))
      const id = nextId++
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject })
        try {
          handler.postMessage(JSON.stringify({ id, cmd, args }))
        } catch (error) {
          pending.delete(id)
          reject(error instanceof Error ? error : new Error(String(error)))
        }
      })
    },
    listen(event, handler) {
      let set = listeners.get(event)
      if (!set) listeners.set(event, (set = new Set()))
      // Wrapped so that the same function can be subscribed twice and each
      // unlisten removes only its own subscription.
      const entry: EventHandler = (payload) => handler(payload)
      set.add(entry)
      const unlisten: Unlisten = () => {
        listeners.get(event)?.delete(entry)
      }
      return Promise.resolve(unlisten)
    },
  }
}
