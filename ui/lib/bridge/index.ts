// ui/lib/bridge: the only code that knows how calls and events travel
// between the page and the core.
//
// Detection: the window shell injects window.__VELLAMIR_TRANSPORT__ =
// "webkit" before the page runs. Anything else is the test bridge (or the
// Vite dev server proxying to it); its token comes from the page address's
// `token` parameter and is kept in sessionStorage so a reload still works.
import { createHttpTransport } from './http'
import type { EventHandler, Transport, Unlisten } from './transport'
import { createWebkitTransport, type WebkitHost } from './webkit'

export { CommandError } from './transport'
export type { EventHandler, Transport, Unlisten } from './transport'

declare global {
  interface Window {
    __VELLAMIR_TRANSPORT__?: string
    __VELLAMIR_THEME_HINT__?: string | null
  }
}

export const TOKEN_STORAGE_KEY = 'vellamir.bridgeToken'

let current: Transport | null = null

// The token for the test bridge: from the address, else from this tab's
// session storage.
export function readBridgeToken(search: string, storage: Pick<Storage, 'getItem' | 'setItem'> | null): string | null {
  const fromUrl = new URLSearchParams(search).get('token')
  try {
    if (fromUrl) {
      storage?.setItem(TOKEN_STORAGE_KEY, fromUrl)
      return fromUrl
    }
    return storage?.getItem(TOKEN_STORAGE_KEY) ?? null
  } catch {
    return fromUrl
  }
}

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage
  } catch {
    return null
  }
}

function detect(): Transport {
  if (typeof window === 'undefined') throw new Error('The bridge needs a page to run in.')
  if (window.__VELLAMIR_TRANSPORT__ === 'webkit') {
    return createWebkitTransport(window as unknown as WebkitHost)
  }
  return createHttpTransport({ token: readBridgeToken(window.location.search, sessionStore()) })
}

function transport(): Transport {
  if (!current) current = detect()
  return current
}

// The page's transport, or null when the page runs without one (a plain
// browser, no test bridge).
export function pageTransport(): Transport['kind'] | null {
  try {
    return transport().kind
  } catch {
    return null
  }
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  let t: Transport
  try {
    t = transport()
  } catch (error) {
    return Promise.reject(error)
  }
  return t.call(cmd, args) as Promise<T>
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  let t: Transport
  try {
    t = transport()
  } catch (error) {
    return Promise.reject(error)
  }
  return t.listen(event, handler as EventHandler)
}

export function setTransport(t: Transport): void {
  current = t
}

export function resetTransport(): void {
  current = null
}
