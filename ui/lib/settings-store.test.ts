import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { AppSettings } from './records'
import { createSettingsStore } from './settings-store'
import { deferred } from './testing/deferred'

const defaults: AppSettings = { multiThreaded: true, threads: 'auto', theme: 'system', keepRuns: 5, keepDays: 30 }

// A store whose reads and writes the test completes by hand.
function setup(initial: AppSettings = defaults) {
  const reads: ReturnType<typeof deferred<AppSettings>>[] = []
  const written: AppSettings[] = []
  const write = vi.fn(async (record: AppSettings) => {
    written.push(record)
  })
  const store = createSettingsStore({
    initial,
    read: () => {
      const d = deferred<AppSettings>()
      reads.push(d)
      return d.promise
    },
    write,
  })
  const seen: string[] = []
  store.subscribe(() => seen.push(`${store.status()} ${store.get().theme}`))
  return { store, reads, written, write, seen }
}

let warn: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  warn.mockRestore()
})

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('loading', () => {
  it('goes idle, loading, ready and takes the stored record', async () => {
    const { store, reads, written, seen } = setup({ ...defaults, theme: 'dark' })
    expect(store.status()).toBe('idle')
    const done = store.load()
    expect(store.status()).toBe('loading')
    reads[0].resolve({ ...defaults, theme: 'light' })
    await done
    expect(store.status()).toBe('ready')
    expect(store.get()).toEqual({ ...defaults, theme: 'light' })
    expect(seen).toEqual(['loading dark', 'ready light'])
    await flush()
    expect(written).toEqual([])
  })

  it('is single-flight and does nothing once ready', async () => {
    const { store, reads } = setup()
    const first = store.load()
    const second = store.load()
    expect(second).toBe(first)
    reads[0].resolve(defaults)
    await first
    await store.load()
    expect(reads).toHaveLength(1)
  })

  it('keeps the same record object when the stored one is equal', async () => {
    const { store, reads } = setup()
    const before = store.get()
    const done = store.load()
    reads[0].resolve({ ...defaults })
    await done
    expect(store.get()).toBe(before)
  })

  it('fails, logs, keeps pending fields and may load again', async () => {
    const { store, reads, written, seen } = setup()
    const first = store.load()
    store.update({ theme: 'dark' })
    reads[0].reject(new Error('The settings file is read-only for this session.'))
    await first
    expect(store.status()).toBe('failed')
    expect(store.get().theme).toBe('dark')
    expect(warn).toHaveBeenCalledWith('Could not load the settings:', expect.any(Error))
    expect(seen).toEqual(['loading system', 'loading dark', 'failed dark'])

    store.update({ threads: 8 })
    const second = store.load()
    reads[1].resolve({ multiThreaded: false, threads: 'auto', theme: 'light', keepRuns: 5, keepDays: 30 })
    await second
    expect(store.status()).toBe('ready')
    expect(store.get()).toEqual({ multiThreaded: false, threads: 8, theme: 'dark', keepRuns: 5, keepDays: 30 })
    await flush()
    expect(written).toEqual([{ multiThreaded: false, threads: 8, theme: 'dark', keepRuns: 5, keepDays: 30 }])
  })
})

describe('pending fields merged after a late load', () => {
  it.each<[string, Partial<AppSettings>[], AppSettings, AppSettings, AppSettings[]]>([
    [
      'a theme chosen before the load wins over the stored one and is saved',
      [{ theme: 'dark' }],
      { ...defaults, theme: 'light' },
      { ...defaults, theme: 'dark' },
      [{ ...defaults, theme: 'dark' }],
    ],
    [
      'a pending field equal to the stored value saves nothing',
      [{ theme: 'dark' }],
      { ...defaults, theme: 'dark' },
      { ...defaults, theme: 'dark' },
      [],
    ],
    [
      'only the changed fields are laid over the stored record',
      [{ threads: 4 }],
      { multiThreaded: false, threads: 16, theme: 'light', keepRuns: 5, keepDays: 30 },
      { multiThreaded: false, threads: 4, theme: 'light', keepRuns: 5, keepDays: 30 },
      [{ multiThreaded: false, threads: 4, theme: 'light', keepRuns: 5, keepDays: 30 }],
    ],
    [
      'a change and its undoing leave the initial value pending',
      [{ theme: 'dark' }, { theme: 'system' }],
      { ...defaults, theme: 'light' },
      { ...defaults, theme: 'system' },
      [{ ...defaults, theme: 'system' }],
    ],
    ['no change, no save', [], { ...defaults, threads: 6 }, { ...defaults, threads: 6 }, []],
  ])('%s', async (_label, patches, stored, expected, saved) => {
    const { store, reads, written } = setup()
    const done = store.load()
    for (const patch of patches) store.update(patch)
    expect(written).toEqual([])
    reads[0].resolve(stored)
    await done
    await flush()
    expect(store.get()).toEqual(expected)
    expect(written).toEqual(saved)
  })

  it('applies a change at once while loading and tells the listeners', () => {
    const { store, seen } = setup()
    void store.load()
    store.update({ theme: 'dark' })
    expect(store.get().theme).toBe('dark')
    expect(seen).toEqual(['loading system', 'loading dark'])
  })

  it('keeps changes made before any load for the load', async () => {
    const { store, reads, written } = setup()
    store.update({ multiThreaded: false })
    const done = store.load()
    reads[0].resolve(defaults)
    await done
    await flush()
    expect(written).toEqual([{ ...defaults, multiThreaded: false }])
  })
})

describe('updates once ready', () => {
  async function ready() {
    const setupResult = setup()
    const done = setupResult.store.load()
    setupResult.reads[0].resolve(defaults)
    await done
    return setupResult
  }

  it('normalises the merged record and ignores a change to an equal record', async () => {
    const { store, written, seen } = await ready()
    store.update({ threads: 50 })
    expect(store.get().threads).toBe(32)
    store.update({ threads: 40 })
    store.update({ theme: 'blue' as AppSettings['theme'] })
    await flush()
    expect(written).toEqual([{ ...defaults, threads: 32 }])
    expect(seen).toHaveLength(3)
  })

  it('saves in the order requested, each with its own record, past a failed save', async () => {
    const { store, write, written } = await ready()
    const gate = deferred<void>()
    write.mockImplementationOnce(async (record) => {
      await gate.promise
      written.push(record)
    })
    write.mockImplementationOnce(async () => {
      throw new Error('disk full')
    })
    store.update({ theme: 'dark' })
    store.update({ theme: 'light' })
    store.update({ multiThreaded: false })
    await flush()
    expect(write).toHaveBeenCalledTimes(1)
    gate.resolve()
    await flush()
    expect(written).toEqual([
      { ...defaults, theme: 'dark' },
      { multiThreaded: false, threads: 'auto', theme: 'light', keepRuns: 5, keepDays: 30 },
    ])
    expect(warn).toHaveBeenCalledWith('Could not save the settings:', new Error('disk full'))
  })

  it('stops telling a listener that unsubscribed', async () => {
    const { store } = await ready()
    const listener = vi.fn()
    const unsubscribe = store.subscribe(listener)
    store.update({ theme: 'dark' })
    unsubscribe()
    store.update({ theme: 'light' })
    expect(listener).toHaveBeenCalledTimes(1)
  })
})
