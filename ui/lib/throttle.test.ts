import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { throttledSubscribe } from './throttle'

function source() {
  const listeners = new Set<() => void>()
  return {
    subscribe: (listener: () => void) => {
      listeners.add(listener)
      return () => listeners.delete(listener)
    },
    change: () => listeners.forEach((listener) => listener()),
    count: () => listeners.size,
  }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('throttledSubscribe', () => {
  it('passes the first change at once and folds a burst into one at the end of each interval', () => {
    const store = source()
    const listener = vi.fn()
    throttledSubscribe(store.subscribe, 100)(listener)
    store.change()
    expect(listener).toHaveBeenCalledTimes(1)
    store.change()
    store.change()
    vi.advanceTimersByTime(99)
    expect(listener).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(1)
    expect(listener).toHaveBeenCalledTimes(2)
    // A quiet interval: nothing more, and the next change passes at once.
    vi.advanceTimersByTime(100)
    expect(listener).toHaveBeenCalledTimes(2)
    store.change()
    expect(listener).toHaveBeenCalledTimes(3)
  })

  it('a change during the folded interval is never lost', () => {
    const store = source()
    const listener = vi.fn()
    throttledSubscribe(store.subscribe, 100)(listener)
    store.change()
    store.change()
    vi.advanceTimersByTime(100)
    store.change()
    expect(listener).toHaveBeenCalledTimes(2)
    vi.advanceTimersByTime(100)
    expect(listener).toHaveBeenCalledTimes(3)
  })

  it('unsubscribing stops a pending notification', () => {
    const store = source()
    const listener = vi.fn()
    const stop = throttledSubscribe(store.subscribe, 100)(listener)
    store.change()
    store.change()
    stop()
    vi.advanceTimersByTime(500)
    expect(listener).toHaveBeenCalledTimes(1)
    expect(store.count()).toBe(0)
  })
})
