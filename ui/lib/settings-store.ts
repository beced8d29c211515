// The app settings held in memory. Changes take effect at once; they are
// saved once the settings file has been read, and changes made before that
// (or while it cannot be read) are kept as pending fields and laid over the
// stored record when a load finally succeeds.

import { APP_SETTINGS_FIELDS, type AppSettings, appSettingsEqual, normalizeAppSettings } from './records'
import { createListeners } from './shared-value'

export type SettingsStatus = 'idle' | 'loading' | 'ready' | 'failed'

export interface SettingsStore {
  get(): AppSettings
  status(): SettingsStatus
  subscribe(listener: () => void): () => void
  update(patch: Partial<AppSettings>): void
  // Never rejects: a failure is logged and shows as the status "failed".
  load(): Promise<void>
}

export interface SettingsStoreDeps {
  initial: AppSettings
  read(): Promise<AppSettings>
  write(record: AppSettings): Promise<void>
}

const FIELDS = APP_SETTINGS_FIELDS

export function createSettingsStore(deps: SettingsStoreDeps): SettingsStore {
  let record = normalizeAppSettings(deps.initial)
  let status: SettingsStatus = 'idle'
  let pending: Partial<AppSettings> = {}
  let loading: Promise<void> | null = null
  let saves: Promise<void> = Promise.resolve()
  const listeners = createListeners()
  const notify = listeners.notify

  // Saves run one after another, each with the record of its own moment.
  function save(snapshot: AppSettings): void {
    saves = saves.then(() =>
      deps.write(snapshot).catch((error: unknown) => {
        console.warn('Could not save the settings:', error)
      }),
    )
  }

  function hasPending(): boolean {
    return Object.keys(pending).length > 0
  }

  async function runLoad(): Promise<void> {
    status = 'loading'
    notify()
    try {
      const loaded = normalizeAppSettings(await deps.read())
      const hadPending = hasPending()
      const merged = normalizeAppSettings({ ...loaded, ...pending })
      pending = {}
      status = 'ready'
      if (!appSettingsEqual(merged, record)) record = merged
      notify()
      if (hadPending && !appSettingsEqual(merged, loaded)) save(merged)
    } catch (error) {
      status = 'failed'
      console.warn('Could not load the settings:', error)
      notify()
    }
  }

  return {
    get: () => record,
    status: () => status,
    subscribe: listeners.subscribe,
    update(patch) {
      const next = normalizeAppSettings({ ...record, ...patch })
      if (appSettingsEqual(next, record)) return
      const previous = record
      record = next
      if (status !== 'ready') {
        for (const field of FIELDS) {
          if (next[field] !== previous[field]) pending = { ...pending, [field]: next[field] }
        }
      }
      notify()
      if (status === 'ready') save(next)
    },
    load() {
      if (status === 'ready') return Promise.resolve()
      if (loading) return loading
      loading = runLoad().finally(() => {
        loading = null
      })
      return loading
    },
  }
}
