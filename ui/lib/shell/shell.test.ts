import { afterEach, describe, expect, it } from 'vitest'
import { resetTransport, setTransport } from '../bridge'
import { dialog, openStore, store } from '.'

function answering(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const calls: Array<[string, Record<string, unknown>]> = []
  setTransport({
    kind: 'http',
    call: async (cmd, args) => {
      calls.push([cmd, args])
      return answer(cmd, args)
    },
    listen: async () => () => {},
  })
  return calls
}

afterEach(resetTransport)

describe('settings store wrapper', () => {
  it.each<[unknown, unknown]>([
    [{ exists: false, value: null }, undefined],
    [{ exists: true, value: null }, null],
    [{ exists: true, value: [1, 2] }, [1, 2]],
    [{ exists: true, value: false }, false],
  ])('store.get answer %j reads as %j', async (answer, expected) => {
    answering(() => answer)
    expect(await store.get('settings.json', 'projects')).toEqual(expected)
  })

  it('an opened store loads its file once and names it in every call', async () => {
    const calls = answering((cmd) => (cmd === 'store.has' ? true : null))
    const s = await openStore('settings.json')
    await s.has('projects')
    await s.set('appSettings', { theme: 'dark' })
    await s.save()
    expect(calls).toEqual([
      ['store.load', { path: 'settings.json' }],
      ['store.has', { path: 'settings.json', key: 'projects' }],
      ['store.set', { path: 'settings.json', key: 'appSettings', value: { theme: 'dark' } }],
      ['store.save', { path: 'settings.json' }],
    ])
  })
})

describe('dialogs', () => {
  it.each<[unknown, boolean]>([
    [true, true],
    [false, false],
    ['true', false],
    [null, false],
  ])('confirm answer %j means OK: %s', async (answer, ok) => {
    answering(() => answer)
    expect(await dialog.confirm({ message: 'Sure?' })).toBe(ok)
  })

  it.each<[unknown, string | null]>([
    ['/home/me/Game', '/home/me/Game'],
    [null, null],
  ])('pickFolder answer %j gives %j', async (answer, expected) => {
    const calls = answering(() => answer)
    expect(await dialog.pickFolder({ title: 'Choose the source folder', defaultPath: '/home' })).toBe(expected)
    expect(calls[0]).toEqual(['dialog.pickFolder', { title: 'Choose the source folder', defaultPath: '/home' }])
  })
})
