import { describe, expect, it } from 'vitest'
import type { ProjectInfo } from '../lib/client/types'
import { emptyInfo, unityInfo } from '../lib/project/test-fixtures'
import { createFolderInspector } from './folder-inspector'

// Inspections that answer when the test says so, in any order.
function fakeCore() {
  const waiting: Array<{ path: string; resolve(info: ProjectInfo): void; reject(error: unknown): void }> = []
  return {
    inspect: (path: string) => new Promise<ProjectInfo>((resolve, reject) => waiting.push({ path, resolve, reject })),
    calls: () => waiting.map((call) => call.path),
    async answer(index: number, info: ProjectInfo | Error) {
      const call = waiting[index]
      if (info instanceof Error) call.reject(info)
      else call.resolve(info)
      await Promise.resolve()
      await Promise.resolve()
    },
  }
}

describe('the editor’s folder inspector', () => {
  it('clears the result for a new path, keeps it while the same path is inspected again', async () => {
    const core = fakeCore()
    const inspector = createFolderInspector(core.inspect)
    inspector.inspect('/a', 0)
    expect(inspector.get()).toEqual({ path: '/a', info: null, loading: true, error: null })
    await core.answer(0, unityInfo('/a'))
    expect(inspector.get()).toEqual({ path: '/a', info: unityInfo('/a'), loading: false, error: null })

    inspector.inspect('/a', 0)
    expect(core.calls()).toEqual(['/a'])
    inspector.inspect('/a', 1)
    expect(inspector.get()).toEqual({ path: '/a', info: unityInfo('/a'), loading: true, error: null })
    await core.answer(1, emptyInfo('/a'))
    expect(inspector.get().info).toEqual(emptyInfo('/a'))

    inspector.inspect('/b', 1)
    expect(inspector.get()).toEqual({ path: '/b', info: null, loading: true, error: null })
  })

  it('ignores an answer for a path that has changed since, and a failure gives the error text', async () => {
    const core = fakeCore()
    const inspector = createFolderInspector(core.inspect)
    inspector.inspect('/a', 0)
    inspector.inspect('/b', 0)
    await core.answer(0, unityInfo('/a'))
    expect(inspector.get()).toEqual({ path: '/b', info: null, loading: true, error: null })
    await core.answer(1, new Error('Permission denied (os error 13)'))
    expect(inspector.get()).toEqual({
      path: '/b',
      info: null,
      loading: false,
      error: 'Permission denied (os error 13)',
    })
  })

  it.each([null, '', '   '])('a blank path (%j) inspects nothing and shows nothing', (path) => {
    const core = fakeCore()
    const inspector = createFolderInspector(core.inspect)
    inspector.inspect('/a', 0)
    inspector.inspect(path, 0)
    expect(inspector.get()).toEqual({ path: null, info: null, loading: false, error: null })
    expect(core.calls()).toEqual(['/a'])
  })

  it('after dispose the late answer is ignored and the next inspect asks again', async () => {
    const core = fakeCore()
    const inspector = createFolderInspector(core.inspect)
    inspector.inspect('/a', 0)
    inspector.dispose()
    await core.answer(0, unityInfo('/a'))
    expect(inspector.get().info).toBeNull()
    inspector.inspect('/a', 0)
    expect(core.calls()).toEqual(['/a', '/a'])
    await core.answer(1, unityInfo('/a'))
    expect(inspector.get()).toEqual({ path: '/a', info: unityInfo('/a'), loading: false, error: null })
  })
})
