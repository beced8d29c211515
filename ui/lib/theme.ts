// Light and dark appearance.
//
// The settings file decides the theme, but it is read only after the window
// has painted. So the chosen theme is also kept as a small hint that can be
// read at once: in the page's local storage under THEME_HINT_KEY, and, for a
// window whose storage does not survive under the custom scheme, in the
// shell's own copy, which the shell hands to the page before any script runs
// (window.__VELLAMIR_THEME_HINT__). index.html applies the hint with an
// inline script before the first paint (THEME_HINT_SCRIPT below).

import { appWindow, themeHintStore } from './shell'
import { type Appearance, type ThemePreference, isThemePreference } from './records'
import type { SettingsStore } from './settings-store'

export type { Appearance, ThemePreference } from './records'

export const THEME_HINT_KEY = 'vellamir.theme'
export const DARK_CLASS = 'dark'
const DARK_QUERY = '(prefers-color-scheme: dark)'

type HintStorage = Pick<Storage, 'getItem' | 'setItem'>

// The stored hint; "system" when there is none or it is not a theme value.
export function readThemeHint(storage: HintStorage | null, injected: unknown): ThemePreference {
  try {
    const stored = storage?.getItem(THEME_HINT_KEY)
    if (isThemePreference(stored)) return stored
  } catch {
    // Storage may be switched off; the shell's copy still counts.
  }
  return isThemePreference(injected) ? injected : 'system'
}

export function resolveAppearance(preference: ThemePreference, systemPrefersDark: boolean): Appearance {
  if (preference === 'system') return systemPrefersDark ? 'dark' : 'light'
  return preference
}

// The same rule as readThemeHint + resolveAppearance, as a script for the
// head of index.html: it runs before the first paint, before any module.
export const THEME_HINT_SCRIPT =
  '(function(){var d=document.documentElement,h=null;try{h=localStorage.getItem("vellamir.theme")}catch(e){}' +
  'if(h!=="light"&&h!=="dark"&&h!=="system")h=window.__VELLAMIR_THEME_HINT__;' +
  'var k=h==="dark";if(h!=="light"&&!k)try{k=matchMedia("(prefers-color-scheme: dark)").matches}catch(e){}' +
  'd.classList.toggle("dark",k)})()'

// ---- The controller --------------------------------------------------------

export interface ThemeEnvironment {
  systemPrefersDark(): boolean
  // Calls `listener` when the system's light/dark preference changes.
  watchSystem(listener: () => void): () => void
  apply(appearance: Appearance): void
  writeHint(preference: ThemePreference): void
  // The window frame's theme: null follows the system.
  setFrameTheme(theme: Appearance | null): void
}

export interface ThemeController {
  preference(): ThemePreference
  appearance(): Appearance
  set(preference: ThemePreference): void
  dispose(): void
}

function ignoreFailure(action: () => unknown): void {
  try {
    const result = action()
    if (result instanceof Promise) result.catch(() => {})
  } catch {
    // A hint or a frame colour that could not be set costs only a flash.
  }
}

export function createThemeController(initial: ThemePreference, env: ThemeEnvironment): ThemeController {
  let preference = initial
  let appearance: Appearance = 'light'
  let disposed = false

  function refresh(): void {
    appearance = resolveAppearance(preference, env.systemPrefersDark())
    env.apply(appearance)
  }

  refresh()
  const unwatch = env.watchSystem(() => {
    if (!disposed) refresh()
  })
  if (preference !== 'system') ignoreFailure(() => env.setFrameTheme(preference as Appearance))

  return {
    preference: () => preference,
    appearance: () => appearance,
    set(next) {
      if (disposed || next === preference) return
      preference = next
      refresh()
      ignoreFailure(() => env.writeHint(next))
      ignoreFailure(() => env.setFrameTheme(next === 'system' ? null : next))
    },
    dispose() {
      if (disposed) return
      disposed = true
      unwatch()
    },
  }
}

// Keeps the controller on the settings store's theme. The store's record is
// the authority: once the settings file is read, its theme replaces the hint.
export function followSettingsStore(
  store: Pick<SettingsStore, 'get' | 'subscribe'>,
  controller: ThemeController,
): () => void {
  const sync = () => controller.set(store.get().theme)
  sync()
  return store.subscribe(sync)
}

// ---- The page ----------------------------------------------------------------

function localStore(): HintStorage | null {
  try {
    return window.localStorage
  } catch {
    return null
  }
}

function darkQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null
  } catch {
    return null
  }
}

export function applyAppearance(appearance: Appearance, root: HTMLElement = document.documentElement): void {
  root.classList.toggle(DARK_CLASS, appearance === 'dark')
}

// The hint of this page, read the way the inline script reads it.
export function pageThemeHint(): ThemePreference {
  return readThemeHint(localStore(), window.__VELLAMIR_THEME_HINT__)
}

// Applies the hint again from module code, for a page served without the
// inline script (the dev server's own index.html has it too).
export function applyThemeHint(): ThemePreference {
  const hint = pageThemeHint()
  applyAppearance(resolveAppearance(hint, darkQuery()?.matches ?? false))
  return hint
}

export function pageThemeEnvironment(): ThemeEnvironment {
  const query = darkQuery()
  return {
    systemPrefersDark: () => query?.matches ?? false,
    watchSystem(listener) {
      if (!query) return () => {}
      query.addEventListener('change', listener)
      return () => query.removeEventListener('change', listener)
    },
    apply: (appearance) => applyAppearance(appearance),
    writeHint(preference) {
      ignoreFailure(() => localStore()?.setItem(THEME_HINT_KEY, preference))
      // The shell's copy, read before the first paint of the next start.
      ignoreFailure(() => themeHintStore.set(preference))
    },
    setFrameTheme(theme) {
      ignoreFailure(() => appWindow.setTheme(theme))
    },
  }
}
