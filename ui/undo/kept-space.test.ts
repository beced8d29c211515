import { describe, expect, it } from 'vitest'
import { CommandError } from '../lib/client'
import type { KeptSpace } from '../lib/client/types'
import { deferred, type Deferred } from '../lib/testing/deferred'
import { createKeptSpace } from './kept-space'

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

function setup() {
  const measured: Array<{ target: string; answer: Deferred<KeptSpace> }> = []
  const cleared: Array<{ target: string; opId: number; answer: Deferred<void> }> = []
  let op = 0
  const model = createKeptSpace({
    client: {
      keptSpace: (target) => {
        const answer = deferred<KeptSpace>()
        measured.push({ target, answer })
        return answer.promise
      },
      clearKeptRuns: (target, opId) => {
        const answer = deferred<void>()
        cleared.push({ target, opId, answer })
        return answer.promise
      },
    },
    nextOpId: () => ++op,
  })
  return { model, measured, cleared }
}

const projects = [
  { id: 'a', name: 'A', target: '/t1' },
  { id: 'b', name: 'B', target: '/t1' }, // shares A's target
  { id: 'c', name: 'C', target: '/t2' },
  { id: 'd', name: 'D', target: null },
]

describe('kept space', () => {
  it('measures each target once, one after another, and totals distinct targets', async () => {
    const { model, measured } = setup()
    model.measure(projects)
    expect(model.get().rows.map((r) => r.projectId)).toEqual(['a', 'b', 'c'])
    expect(model.get().total).toBeNull()
    expect(measured.map((m) => m.target)).toEqual(['/t1'])
    measured[0].answer.resolve({ bytes: 100, files: 2, runs: 1 })
    await settle()
    expect(measured.map((m) => m.target)).toEqual(['/t1', '/t2'])
    measured[1].answer.reject(new CommandError('.vellamir in the target is a link.'))
    await settle()
    expect(model.get().rows.map((r) => r.measure.state)).toEqual(['ready', 'ready', 'failed'])
    expect(model.get().total).toEqual({ bytes: 100, files: 2, runs: 1 })
  })

  it('clears a target with its own operation id and measures it again, also after a refusal', async () => {
    const { model, measured, cleared } = setup()
    model.measure(projects.slice(2, 3))
    measured[0].answer.resolve({ bytes: 5, files: 1, runs: 1 })
    await settle()
    const clearing = model.clear('c')
    expect(model.get().rows[0].clearing).toBe(true)
    expect(cleared[0]).toMatchObject({ target: '/t2', opId: 1 })
    cleared[0].answer.reject(new CommandError('Another scan or sync is already running.'))
    await expect(clearing).rejects.toThrow('Another scan or sync is already running.')
    expect(model.get().rows[0]).toMatchObject({ clearing: false, measure: { state: 'measuring' } })
    measured[1].answer.resolve({ bytes: 0, files: 0, runs: 0 })
    await settle()
    expect(model.get().total).toEqual({ bytes: 0, files: 0, runs: 0 })
  })

  it('a newer measurement wins over an older answer', async () => {
    const { model, measured } = setup()
    model.measure(projects.slice(2, 3))
    model.measure(projects.slice(2, 3))
    measured[0].answer.resolve({ bytes: 1, files: 1, runs: 1 })
    await settle()
    expect(model.get().rows[0].measure.state).toBe('measuring')
    measured[1].answer.resolve({ bytes: 2, files: 1, runs: 1 })
    await settle()
    expect(model.get().total).toEqual({ bytes: 2, files: 1, runs: 1 })
  })
})
