import { afterEach, describe, expect, it, vi } from 'vitest'
import { createThreadInfoSource, fallbackThreadInfo } from './thread-info'

afterEach(() => {
  vi.restoreAllMocks()
})

describe('the fallback thread information', () => {
  it.each<[unknown, { logicalCpus: number; autoThreads: number; maxThreads: number }]>([
    [8, { logicalCpus: 8, autoThreads: 8, maxThreads: 32 }],
    [6.7, { logicalCpus: 6, autoThreads: 6, maxThreads: 32 }],
    [64, { logicalCpus: 64, autoThreads: 16, maxThreads: 32 }],
    [0, { logicalCpus: 1, autoThreads: 1, maxThreads: 32 }],
    [0.5, { logicalCpus: 1, autoThreads: 1, maxThreads: 32 }],
    [undefined, { logicalCpus: 1, autoThreads: 1, maxThreads: 32 }],
    [Number.NaN, { logicalCpus: 1, autoThreads: 1, maxThreads: 32 }],
  ])('%j hardware threads', (seen, info) => {
    expect(fallbackThreadInfo(seen)).toEqual(info)
  })
})

describe('the shared thread information', () => {
  it('asks the core once, tells its readers, and shares the answer', async () => {
    const ask = vi.fn(async () => ({ logicalCpus: 12, autoThreads: 12, maxThreads: 32 }))
    const source = createThreadInfoSource({ ask, hardwareConcurrency: () => 4 })
    const heard = vi.fn()
    source.subscribe(heard)
    expect(source.get()).toEqual({ logicalCpus: 4, autoThreads: 4, maxThreads: 32 })
    const [a, b] = await Promise.all([source.load(), source.load()])
    await source.load()
    expect(a).toEqual({ logicalCpus: 12, autoThreads: 12, maxThreads: 32 })
    expect(b).toBe(a)
    expect(ask).toHaveBeenCalledTimes(1)
    expect(heard).toHaveBeenCalledTimes(1)
  })

  it.each<[string, () => Promise<unknown>]>([
    ['a failed call', () => Promise.reject(new Error('Busy.'))],
    ['an answer that is not thread information', async () => ({ logicalCpus: 'many' })],
  ])('keeps the fallback after %s and logs it', async (_, ask) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const source = createThreadInfoSource({ ask, hardwareConcurrency: () => 20 })
    await expect(source.load()).resolves.toEqual({ logicalCpus: 20, autoThreads: 16, maxThreads: 32 })
    expect(warn.mock.calls[0][0]).toBe('Could not get the thread info:')
  })
})
