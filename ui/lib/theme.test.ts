import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it, vi } from 'vitest'
import type { AppSettings, ThemePreference } from './records'
import { createSettingsStore } from './settings-store'
import {
  THEME_HINT_KEY,
  THEME_HINT_SCRIPT,
  createThemeController,
  followSettingsStore,
  readThemeHint,
  resolveAppearance,
} from './theme'

function storage(value: string | null | 'throws') {
  return {
    getItem: (key: string) => {
      if (value === 'throws') throw new Error('storage is off')
      return key === THEME_HINT_KEY ? value : null
    },
    setItem: () => {},
  }
}

const hintCases: [string | null | 'throws', unknown, ThemePreference][] = [
  ['dark', undefined, 'dark'],
  ['light', 'dark', 'light'],
  ['system', 'dark', 'system'],
  [null, 'dark', 'dark'],
  [null, undefined, 'system'],
  [null, null, 'system'],
  ['blue', 'light', 'light'],
  ['blue', 'blue', 'system'],
  ['throws', 'dark', 'dark'],
  ['throws', undefined, 'system'],
  ['', undefined, 'system'],
]

describe('the theme hint', () => {
  it.each(hintCases)("stored %j with the shell's %j reads as %j", (stored, injected, expected) => {
    expect(readThemeHint(storage(stored), injected)).toBe(expected)
  })

  it('reads as system without any storage', () => {
    expect(readThemeHint(null, undefined)).toBe('system')
  })

  it.each<[ThemePreference, boolean, string]>([
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
  ])('%s with the system preferring dark %s resolves to %s', (preference, systemDark, appearance) => {
    expect(resolveAppearance(preference, systemDark)).toBe(appearance)
  })

  // The inline script of index.html must decide exactly as the module does.
  it.each(
    hintCases.flatMap(([stored, injected]) =>
      [true, false].map((systemDark) => [stored, injected, systemDark] as const),
    ),
  )('the inline script agrees for stored %j, shell %j, system dark %s', (stored, injected, systemDark) => {
    const classes = new Set<string>()
    const documentElement = {
      classList: { toggle: (name: string, on: boolean) => (on ? classes.add(name) : classes.delete(name)) },
    }
    const run = new Function('document', 'localStorage', 'window', 'matchMedia', THEME_HINT_SCRIPT)
    run({ documentElement }, storage(stored), { __VELLAMIR_THEME_HINT__: injected }, () => ({ matches: systemDark }))
    const expected = resolveAppearance(readThemeHint(storage(stored), injected), systemDark)
    expect(classes.has('dark') ? 'dark' : 'light').toBe(expected)
  })
})

function fakeEnvironment(systemDark = false) {
  let listener: (() => void) | null = null
  const env = {
    dark: systemDark,
    applied: [] as string[],
    hints: [] as string[],
    frames: [] as (string | null)[],
    systemPrefersDark: () => env.dark,
    watchSystem: vi.fn((l: () => void) => {
      listener = l
      return () => {
        listener = null
      }
    }),
    apply: (appearance: string) => env.applied.push(appearance),
    writeHint: (preference: string) => env.hints.push(preference),
    setFrameTheme: (theme: string | null) => env.frames.push(theme),
    systemChanges(dark: boolean) {
      env.dark = dark
      listener?.()
    },
    watching: () => listener !== null,
  }
  return env
}

describe('the theme controller', () => {
  it.each<[ThemePreference, boolean, string, (string | null)[]]>([
    ['system', true, 'dark', []],
    ['system', false, 'light', []],
    ['light', true, 'light', ['light']],
    ['dark', false, 'dark', ['dark']],
  ])(
    'created with %s (system dark %s) applies %s and sets the frame %j',
    (preference, systemDark, appearance, frames) => {
      const env = fakeEnvironment(systemDark)
      const controller = createThemeController(preference, env)
      expect(controller.appearance()).toBe(appearance)
      expect(env.applied).toEqual([appearance])
      expect(env.frames).toEqual(frames)
      expect(env.hints).toEqual([])
    },
  )

  it('follows the system while it is set to system', () => {
    const env = fakeEnvironment(false)
    const controller = createThemeController('system', env)
    env.systemChanges(true)
    expect(controller.appearance()).toBe('dark')
    controller.set('light')
    env.systemChanges(false)
    env.systemChanges(true)
    expect(controller.appearance()).toBe('light')
    expect(env.applied).toEqual(['light', 'dark', 'light', 'light', 'light'])
  })

  it('a new preference applies, rewrites the hint and sets the frame; the same one does nothing', () => {
    const env = fakeEnvironment(true)
    const controller = createThemeController('light', env)
    controller.set('light')
    controller.set('dark')
    controller.set('system')
    expect(env.applied).toEqual(['light', 'dark', 'dark'])
    expect(env.hints).toEqual(['dark', 'system'])
    expect(env.frames).toEqual(['light', 'dark', null])
  })

  it('ignores a hint or frame theme that cannot be set', async () => {
    const env = fakeEnvironment(false)
    env.writeHint = () => {
      throw new Error('quota exceeded')
    }
    env.setFrameTheme = () => Promise.reject(new Error('no window')) as never
    const controller = createThemeController('light', env)
    expect(() => controller.set('dark')).not.toThrow()
    expect(controller.appearance()).toBe('dark')
    await new Promise((resolve) => setTimeout(resolve, 0))
  })

  it('stops following the system once disposed', () => {
    const env = fakeEnvironment(false)
    const controller = createThemeController('system', env)
    controller.dispose()
    expect(env.watching()).toBe(false)
    controller.set('dark')
    expect(env.applied).toEqual(['light'])
  })
})

describe('the theme follows the settings store', () => {
  const defaults: AppSettings = { multiThreaded: true, threads: 'auto', theme: 'system', keepRuns: 5, keepDays: 30 }

  function start(hint: ThemePreference, stored: AppSettings) {
    const env = fakeEnvironment(false)
    const written: AppSettings[] = []
    let finishRead!: () => void
    const store = createSettingsStore({
      initial: { ...defaults, theme: hint },
      read: () => new Promise((resolve) => (finishRead = () => resolve(stored))),
      write: async (record) => {
        written.push(record)
      },
    })
    const controller = createThemeController(store.get().theme, env)
    followSettingsStore(store, controller)
    const loading = store.load()
    return { env, store, controller, written, finish: async () => (finishRead(), await loading) }
  }

  it('a hint of dark paints dark, then the stored light wins and becomes the hint', async () => {
    const { env, controller, written, finish } = start('dark', { ...defaults, theme: 'light' })
    expect(env.applied).toEqual(['dark'])
    await finish()
    expect(controller.appearance()).toBe('light')
    expect(env.applied).toEqual(['dark', 'light'])
    expect(env.hints).toEqual(['light'])
    expect(written).toEqual([])
  })

  it('dark chosen before the file is read applies at once and is saved after the load', async () => {
    const { env, store, written, finish } = start('system', { ...defaults, theme: 'light' })
    store.update({ theme: 'dark' })
    expect(env.applied).toEqual(['light', 'dark'])
    expect(env.hints).toEqual(['dark'])
    await finish()
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(store.get().theme).toBe('dark')
    expect(env.applied).toEqual(['light', 'dark'])
    expect(written).toEqual([{ ...defaults, theme: 'dark' }])
  })

  it('a stored theme equal to the hint changes nothing', async () => {
    const { env, finish } = start('dark', { ...defaults, theme: 'dark' })
    await finish()
    expect(env.applied).toEqual(['dark'])
    expect(env.hints).toEqual([])
  })
})

describe('index.html', () => {
  it('applies the theme hint with exactly this script, before any module', () => {
    const html = readFileSync(fileURLToPath(new URL('../index.html', import.meta.url)), 'utf8')
    const inline = html.indexOf(`<script>${THEME_HINT_SCRIPT}</script>`)
    expect(inline).toBeGreaterThan(-1)
    expect(inline).toBeLessThan(html.indexOf('<script type="module"'))
  })
})
