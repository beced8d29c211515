import { describe, expect, it } from 'vitest'
import { runLimited } from './run-limited'

// A step per item that waits until the test lets it finish.
function heldSteps() {
  const waiting = new Map<number, { resolve: (v: number) => void; reject: (e: unknown) => void }>()
  let inFlight = 0
  let peak = 0
  const started: number[] = []
  const step = (item: number) =>
    new Promise<number>((resolve, reject) => {
      started.push(item)
      inFlight += 1
      peak = Math.max(peak, inFlight)
      waiting.set(item, {
        resolve: (v) => {
          inFlight -= 1
          resolve(v)
        },
        reject: (e) => {
          inFlight -= 1
          reject(e)
        },
      })
    })
  return { waiting, step, started, peak: () => peak }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('runLimited', () => {
  it('keeps at most the limit in flight, starts in order and keeps going after a failure', async () => {
    const held = heldSteps()
    const done = runLimited([1, 2, 3, 4, 5, 6], 4, held.step)
    await flush()
    expect(held.started).toEqual([1, 2, 3, 4])
    held.waiting.get(2)!.reject(new Error('two'))
    await flush()
    expect(held.started).toEqual([1, 2, 3, 4, 5])
    for (const item of [1, 3, 4, 5]) held.waiting.get(item)!.resolve(item * 10)
    await flush()
    held.waiting.get(6)!.resolve(60)
    const results = await done
    expect(held.peak()).toBe(4)
    expect(results.map((r) => (r.status === 'fulfilled' ? r.value : (r.reason as Error).message))).toEqual([
      10,
      'two',
      30,
      40,
      50,
      60,
    ])
  })

  it.each([[0], [-3], [Number.NaN]])('runs one at a time with a limit of %s', async (limit) => {
    const held = heldSteps()
    const done = runLimited([1, 2], limit, held.step)
    await flush()
    expect(held.started).toEqual([1])
    held.waiting.get(1)!.resolve(1)
    await flush()
    held.waiting.get(2)!.resolve(2)
    await done
    expect(held.peak()).toBe(1)
  })

  it('settles at once for no items', async () => {
    expect(await runLimited([], 4, async () => 1)).toEqual([])
  })
})
