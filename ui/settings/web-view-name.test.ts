import { describe, expect, it } from 'vitest'
import { webViewName, webViewNameFromBrands, webViewNameFromUserAgent } from './web-view-name'

const WEBKITGTK_UA =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15'
const CHROMIUM_UA =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.71 Safari/537.36'
const HEADLESS_UA =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/120.0.6099.71 Safari/537.36'
const EDGE_UA = `${CHROMIUM_UA} Edg/120.0.2210.61`

describe('the web view name from the brand list', () => {
  it.each<[string, unknown, string | null]>([
    [
      'a WebView2 brand wins over Edge and Chromium',
      [
        { brand: 'Chromium', version: '120.0.6099.71' },
        { brand: 'Microsoft Edge', version: '120.0.2210.61' },
        { brand: 'Microsoft Edge WebView2', version: '120.0.2210.62' },
      ],
      'WebView2 120.0.2210.62',
    ],
    [
      'Microsoft Edge in any letter case stands for WebView2',
      [
        { brand: 'Chromium', version: '120.0.6099.71' },
        { brand: 'microsoft EDGE', version: '120.0.2210.61' },
      ],
      'WebView2 120.0.2210.61',
    ],
    ['Edge must be the whole brand', [{ brand: 'Microsoft Edge Beta', version: '1.2' }], null],
    [
      'a brand whose version is not digits and dots is passed over',
      [
        { brand: 'WebView2', version: '120.x' },
        { brand: 'Chromium', version: '120.0.6099.71' },
      ],
      'Chromium 120.0.6099.71',
    ],
    [
      'Chromium in any letter case',
      [
        { brand: 'Not_A Brand', version: '8.0.0.0' },
        { brand: 'CHROMIUM', version: '120.0.6099.71' },
      ],
      'Chromium 120.0.6099.71',
    ],
    ['only other brands', [{ brand: 'Google Chrome', version: '120.0.6099.71' }], null],
    ['no list', undefined, null],
    ['entries that are not brands', [null, 'Chromium', { brand: 'Chromium' }], null],
  ])('%s', (_, brands, name) => {
    expect(webViewNameFromBrands(brands)).toBe(name)
  })
})

describe('the web view name from the user-agent text', () => {
  it.each<[string, string, string | null]>([
    ['WebKitGTK', WEBKITGTK_UA, 'WebKit 605.1.15'],
    ['Chromium', CHROMIUM_UA, 'Chromium 120.0.6099.71'],
    ['headless Chromium', HEADLESS_UA, 'Chromium 120.0.6099.71'],
    ['Edge', EDGE_UA, 'WebView2 120.0.2210.61'],
    ['an old Edge token is not Edg', 'Mozilla/5.0 Edge/18.19041', null],
    ['nothing known', 'curl/8.0', null],
    ['empty', '', null],
  ])('%s', (_, userAgent, name) => {
    expect(webViewNameFromUserAgent(userAgent)).toBe(name)
  })
})

describe('webViewName', () => {
  it('asks for the full version list first', async () => {
    const nav = {
      userAgent: CHROMIUM_UA,
      userAgentData: {
        getHighEntropyValues: async (hints: string[]) => ({
          fullVersionList: hints.includes('fullVersionList')
            ? [{ brand: 'Chromium', version: '121.0.1.2' }]
            : undefined,
        }),
      },
    }
    await expect(webViewName(nav)).resolves.toBe('Chromium 121.0.1.2')
  })

  it.each<[string, object]>([
    ['without brand data (WebKitGTK)', { userAgent: WEBKITGTK_UA }],
    [
      'when the brand list is refused',
      { userAgent: WEBKITGTK_UA, userAgentData: { getHighEntropyValues: () => Promise.reject(new Error('no')) } },
    ],
    [
      'when the brand list names nothing known',
      { userAgent: WEBKITGTK_UA, userAgentData: { getHighEntropyValues: async () => ({ fullVersionList: [] }) } },
    ],
  ])('falls back to the user-agent text %s', async (_, nav) => {
    await expect(webViewName(nav)).resolves.toBe('WebKit 605.1.15')
  })
})
