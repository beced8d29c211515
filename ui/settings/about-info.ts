// What "About" tells of the running program: the application's version,
// the window shell's version and the web view's name. Gathered once per
// run; until then the versions are unknown and the web view's name comes
// from the user-agent text.
import { type SharedValue, createSharedValue } from '../lib/shared-value'
import { app } from '../lib/shell'
import { type NavigatorLike, webViewName, webViewNameFromUserAgent } from './web-view-name'

export interface AboutInfo {
  appVersion: string | null
  shellVersion: string | null
  webView: string | null
}

export type AboutInfoSource = SharedValue<AboutInfo>

export interface AboutInfoDeps {
  appVersion(): Promise<unknown>
  shellVersion(): Promise<unknown>
  navigator: NavigatorLike
}

async function text(ask: () => Promise<unknown>): Promise<string | null> {
  try {
    const value = await ask()
    return typeof value === 'string' && value.trim() !== '' ? value : null
  } catch {
    return null
  }
}

export function createAboutInfoSource(deps: AboutInfoDeps): AboutInfoSource {
  const initial: AboutInfo = {
    appVersion: null,
    shellVersion: null,
    webView: webViewNameFromUserAgent(deps.navigator.userAgent ?? ''),
  }
  return createSharedValue(initial, async (current) => {
    const [appVersion, shellVersion, webView] = await Promise.all([
      text(deps.appVersion),
      text(deps.shellVersion),
      webViewName(deps.navigator).catch(() => current.webView),
    ])
    return { appVersion, shellVersion, webView }
  })
}

let page: AboutInfoSource | null = null

export function pageAboutInfo(): AboutInfoSource {
  page ??= createAboutInfoSource({
    appVersion: app.version,
    shellVersion: app.shellVersion,
    navigator: typeof navigator === 'undefined' ? {} : (navigator as NavigatorLike),
  })
  return page
}
