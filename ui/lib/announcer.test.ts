// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { ANNOUNCER_ID, announcePolitely } from './announcer'

afterEach(() => {
  vi.unstubAllGlobals()
})

describe('announcePolitely', () => {
  it('keeps one polite region and empties it before each text, so a repeat is read again', () => {
    const frames: Array<() => void> = []
    vi.stubGlobal('requestAnimationFrame', (fill: () => void) => frames.push(fill))
    announcePolitely('Scanning 2 projects')
    frames.shift()!()
    const region = document.getElementById(ANNOUNCER_ID)!
    expect(region.getAttribute('aria-live')).toBe('polite')
    expect(region.textContent).toBe('Scanning 2 projects')
    announcePolitely('Scanning 2 projects')
    expect(region.textContent).toBe('')
    frames.shift()!()
    expect(region.textContent).toBe('Scanning 2 projects')
    announcePolitely('Preview ready: nothing to sync')
    announcePolitely('')
    frames.shift()!()
    expect(region.textContent).toBe('')
    expect(document.querySelectorAll(`#${ANNOUNCER_ID}`)).toHaveLength(1)
  })
})
