import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ProjectInfo } from '../client/types'
import { type InspectionCache, createInspectionCache } from './inspection-cache'
import { emptyInfo, unityInfo } from './test-fixtures'

// A core whose inspections answer only when the test says so.
function fakeCore() {
  const calls: string[] = []
  const waiting = new Map<string, Array<{ resolve(info: ProjectInfo): void; reject(error: unknown): void }>>()
  return {
    calls,
    inspect(path: string): Promise<ProjectInfo> {
      calls.push(path)
      return new Promise((resolve, reject) => {
        waiting.set(path, [...(waiting.get(path) ?? []), { resolve, reject }])
      })
    },
    running: () => [...waiting.entries()].filter(([, list]) => list.length > 0).map(([path]) => path),
    async answer(path: string, info: ProjectInfo | Error = unityInfo(path)) {
      const next = waiting.get(path)?.shift()
      if (!next) throw new Error(`no inspection of ${path} is running`)
      if (info instanceof Error) next.reject(info)
      else next.resolve(info)
      await vi.advanceTimersByTimeAsync(0)
    },
    async answerAll() {
      while (this.running().length > 0) for (const path of this.running()) await this.answer(path)
    },
  }
}

let core: ReturnType<typeof fakeCore>
let cache: InspectionCache

beforeEach(() => {
  vi.useFakeTimers()
  core = fakeCore()
  cache = createInspectionCache({ inspect: (path) => core.inspect(path) })
})

afterEach(() => {
  cache.dispose()
  vi.useRealTimers()
})

const entry = (path: string) => cache.get().get(path)
const settle = () => vi.advanceTimersByTimeAsync(150)

describe('the folder inspection cache', () => {
  it('waits 150 ms, then inspects at most 3 paths at a time in sorted order', async () => {
    cache.setInput(['/e', '/b', '', '/a', '/d', '/b', '/c'], 0)
    await vi.advanceTimersByTimeAsync(149)
    expect(core.calls).toEqual([])
    expect(entry('/a')).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1)
    expect(core.calls).toEqual(['/a', '/b', '/c'])
    expect(entry('/e')).toEqual({ info: null, loading: true, error: null })

    await core.answer('/b')
    expect(core.calls).toEqual(['/a', '/b', '/c', '/d'])
    expect(entry('/b')).toEqual({ info: unityInfo('/b'), loading: false, error: null })
    await core.answerAll()
    expect(core.calls).toEqual(['/a', '/b', '/c', '/d', '/e'])
    expect([...cache.get().values()].every((e) => !e.loading && e.info !== null)).toBe(true)
  })

  it('a burst of changes within the pause costs one pass', async () => {
    cache.setInput(['/a'], 0)
    await vi.advanceTimersByTimeAsync(100)
    cache.setInput(['/a', '/b'], 0)
    await vi.advanceTimersByTimeAsync(100)
    cache.setInput(['/a', '/b', '/c'], 0)
    await settle()
    expect(core.calls).toEqual(['/a', '/b', '/c'])
  })

  it('keeps a failure as the error text, with no result', async () => {
    cache.setInput(['/a'], 0)
    await settle()
    await core.answer('/a', new Error('Broken pipe (os error 32)'))
    expect(entry('/a')).toEqual({ info: null, loading: false, error: 'Broken pipe (os error 32)' })
  })

  it('inspects only new paths while the refresh counter stays', async () => {
    cache.setInput(['/a', '/b'], 0)
    await settle()
    await core.answerAll()
    cache.setInput(['/a', '/b', '/c'], 0)
    await settle()
    expect(core.calls).toEqual(['/a', '/b', '/c'])
    await core.answerAll()
    cache.setInput(['/b', '/a', '/c'], 0)
    await settle()
    expect(core.calls).toHaveLength(3)
  })

  it('a refresh inspects every path again and keeps the earlier result on screen meanwhile', async () => {
    cache.setInput(['/a', '/b'], 0)
    await settle()
    await core.answerAll()
    cache.setInput(['/a', '/b'], 1)
    await settle()
    expect(core.calls).toEqual(['/a', '/b', '/a', '/b'])
    expect(entry('/a')).toEqual({ info: unityInfo('/a'), loading: true, error: null })
    await core.answer('/a', emptyInfo('/a'))
    expect(entry('/a')).toEqual({ info: emptyInfo('/a'), loading: false, error: null })
  })

  it('drops the entries of paths no longer in the set when the next pass begins', async () => {
    cache.setInput(['/a', '/b'], 0)
    await settle()
    await core.answerAll()
    cache.setInput(['/a', '/c'], 0)
    expect(entry('/b')).toBeDefined()
    await settle()
    expect(entry('/b')).toBeUndefined()
    expect(entry('/a')?.info).toEqual(unityInfo('/a'))
  })

  it('an interrupted pass ignores late answers, and the next pass inspects what it left', async () => {
    cache.setInput(['/z'], 0)
    await settle()
    await core.answerAll()
    cache.setInput(['/a', '/b', '/c', '/d', '/z'], 0)
    await settle()
    await core.answer('/a')
    expect(core.calls).toEqual(['/z', '/a', '/b', '/c', '/d'])
    cache.setInput(['/a', '/b', '/c', '/d', '/e', '/z'], 0)
    // Never answered: removed, so it counts as not inspected.
    expect(entry('/b')).toBeUndefined()
    expect(entry('/a')?.loading).toBe(false)
    await core.answer('/b', emptyInfo('/b'))
    expect(entry('/b')).toBeUndefined()

    await settle()
    // /c and /d still have calls from the stopped pass; they are asked again.
    expect(core.calls.slice(5)).toEqual(['/b', '/c', '/d'])
    await core.answerAll()
    expect(core.calls.slice(5)).toEqual(['/b', '/c', '/d', '/e'])
    expect([...cache.get().keys()].sort()).toEqual(['/a', '/b', '/c', '/d', '/e', '/z'])
    expect(entry('/b')?.info).toEqual(unityInfo('/b'))
  })

  it('an interrupted refresh is repeated in full', async () => {
    cache.setInput(['/a', '/b'], 0)
    await settle()
    await core.answerAll()
    cache.setInput(['/a', '/b'], 1)
    await settle()
    await core.answer('/a')
    cache.setInput(['/a', '/b', '/c'], 1)
    // The earlier result stays, without its loading flag.
    expect(entry('/b')).toEqual({ info: unityInfo('/b'), loading: false, error: null })
    await settle()
    expect(core.calls.slice(4)).toEqual(['/a', '/b', '/c'])
  })

  it('an empty set inspects nothing; the folders come back inspected after a refresh', async () => {
    cache.setInput(['/a'], 0)
    await settle()
    await core.answerAll()
    cache.setInput([], 0)
    await settle()
    cache.setInput(['/a'], 1)
    await settle()
    expect(core.calls).toEqual(['/a', '/a'])
  })

  it('tells its listeners of every change', async () => {
    const listener = vi.fn()
    const stop = cache.subscribe(listener)
    cache.setInput(['/a'], 0)
    await settle()
    expect(listener).toHaveBeenCalledTimes(1)
    await core.answer('/a')
    expect(listener).toHaveBeenCalledTimes(2)
    stop()
    cache.setInput(['/a'], 1)
    await settle()
    expect(listener).toHaveBeenCalledTimes(2)
  })

  it('dispose stops the pass; the next input starts afresh', async () => {
    cache.setInput(['/a', '/b'], 0)
    await settle()
    await core.answer('/a')
    cache.dispose()
    await core.answer('/b')
    expect(entry('/b')).toBeUndefined()
    expect(entry('/a')?.info).toEqual(unityInfo('/a'))
    await settle()
    expect(core.calls).toEqual(['/a', '/b'])
    cache.setInput(['/a', '/b'], 0)
    await settle()
    expect(core.calls).toEqual(['/a', '/b', '/a', '/b'])
  })
})
