// End-to-end tests drive the page's own client from the browser: under the
// test bridge (never in the window) the client and the bridge are reachable
// as window.__vellamirTest.
import * as bridge from '../bridge'
import * as client from '.'

declare global {
  interface Window {
    __vellamirTest?: { client: typeof client; bridge: typeof bridge }
  }
}

export function installTestHooks(): void {
  if (bridge.pageTransport() === 'http') window.__vellamirTest = { client, bridge }
}
