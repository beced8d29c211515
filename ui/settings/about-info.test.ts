import { describe, expect, it, vi } from 'vitest'
import { createAboutInfoSource } from './about-info'

const WEBKITGTK_UA =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15'

describe('the about information', () => {
  it('starts from the user-agent text, gathers once, and shares the answer', async () => {
    const appVersion = vi.fn(async () => '0.1.0')
    const source = createAboutInfoSource({
      appVersion,
      shellVersion: async () => 'GTK 3.24.38 · WebKitGTK 2.44.1',
      navigator: { userAgent: WEBKITGTK_UA },
    })
    expect(source.get()).toEqual({ appVersion: null, shellVersion: null, webView: 'WebKit 605.1.15' })
    const heard = vi.fn()
    source.subscribe(heard)
    const [a, b] = await Promise.all([source.load(), source.load()])
    expect(await source.load()).toBe(a)
    expect(b).toBe(a)
    expect(a).toEqual({
      appVersion: '0.1.0',
      shellVersion: 'GTK 3.24.38 · WebKitGTK 2.44.1',
      webView: 'WebKit 605.1.15',
    })
    expect(appVersion).toHaveBeenCalledTimes(1)
    expect(heard).toHaveBeenCalledTimes(1)
  })

  it('a version that cannot be read stays absent', async () => {
    const source = createAboutInfoSource({
      appVersion: () => Promise.reject(new Error('No such operation.')),
      shellVersion: async () => '',
      navigator: {},
    })
    expect(await source.load()).toEqual({ appVersion: null, shellVersion: null, webView: null })
  })
})
