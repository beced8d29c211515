// The name and version of the engine that renders the page, for "Under the
// hood": from the browser's brand list when it has one (Chromium-based
// engines), else from the user-agent text (WebKitGTK has no brand list).

export interface BrandVersion {
  brand: string
  version: string
}

interface UserAgentDataLike {
  getHighEntropyValues?(hints: string[]): Promise<{ fullVersionList?: unknown }>
}

export interface NavigatorLike {
  userAgent?: string
  userAgentData?: UserAgentDataLike
}

const VERSION = /^\d+(?:\.\d+)*$/

function usable(entry: unknown): entry is BrandVersion {
  if (typeof entry !== 'object' || entry === null) return false
  const { brand, version } = entry as Record<string, unknown>
  return typeof brand === 'string' && typeof version === 'string' && VERSION.test(version)
}

export function webViewNameFromBrands(brands: unknown): string | null {
  if (!Array.isArray(brands)) return null
  const list = brands.filter(usable)
  const lower = (entry: BrandVersion) => entry.brand.toLowerCase()
  const webView2 =
    list.find((entry) => lower(entry).includes('webview2')) ?? list.find((entry) => lower(entry) === 'microsoft edge')
  if (webView2) return `WebView2 ${webView2.version}`
  const chromium = list.find((entry) => lower(entry) === 'chromium')
  return chromium ? `Chromium ${chromium.version}` : null
}

function token(userAgent: string, name: string): string | null {
  const match = new RegExp(`${name}/(\\d+(?:\\.\\d+)*)`).exec(userAgent)
  return match ? match[1] : null
}

export function webViewNameFromUserAgent(userAgent: string): string | null {
  const edge = token(userAgent, 'Edg')
  if (edge) return `WebView2 ${edge}`
  const webKit = token(userAgent, 'AppleWebKit')
  if (webKit && !userAgent.includes('Chrome/')) return `WebKit ${webKit}`
  const chrome = token(userAgent, 'Chrome')
  return chrome ? `Chromium ${chrome}` : null
}

export async function webViewName(nav: NavigatorLike): Promise<string | null> {
  try {
    const values = await nav.userAgentData?.getHighEntropyValues?.(['fullVersionList'])
    const fromBrands = webViewNameFromBrands(values?.fullVersionList)
    if (fromBrands) return fromBrands
  } catch {
    // Not offered or refused: the user-agent text still tells.
  }
  return webViewNameFromUserAgent(nav.userAgent ?? '')
}
