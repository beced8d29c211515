import { afterEach, describe, expect, it } from 'vitest'
import { resetTransport, setTransport } from '../bridge'
import { dialog, openStore, store, updater, type UpdateDownloadEvent } from '.'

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

describe('updater', () => {
  // A transport that emits `events` on "updater-download" while the
  // download call runs, then answers it.
  function downloading(events: UpdateDownloadEvent[], answer: () => unknown) {
    const order: string[] = []
    let handler: ((payload: unknown) => void) | null = null
    setTransport({
      kind: 'http',
      call: async (cmd, args) => {
        order.push(`${cmd} ${JSON.stringify(args)}`)
        for (const event of events) handler?.(event)
        return answer()
      },
      listen: async (event, h) => {
        order.push(`listen ${event}`)
        handler = h
        return () => {
          order.push(`unlisten ${event}`)
          handler = null
        }
      },
    })
    return order
  }

  it('a download hears its own events only, listening before it starts and not after it ends', async () => {
    const events: UpdateDownloadEvent[] = [
      { rid: 3, event: 'started', contentLength: 10 },
      { rid: 9, event: 'progress', chunkLength: 99 },
      { rid: 3, event: 'progress', chunkLength: 10 },
      { rid: 3, event: 'finished' },
    ]
    const order = downloading(events, () => null)
    const heard: UpdateDownloadEvent[] = []
    await updater.download(3, (e) => heard.push(e), { timeoutMs: 600_000 })
    expect(heard).toEqual([events[0], events[2], events[3]])
    expect(order).toEqual([
      'listen updater-download',
      'updater.download {"rid":3,"timeoutMs":600000}',
      'unlisten updater-download',
    ])
  })

  it('a failed download rejects with the shell sentence and stops listening', async () => {
    const order = downloading([], () => {
      throw new Error('signature mismatch')
    })
    await expect(updater.download(3, () => {})).rejects.toThrow('signature mismatch')
    expect(order[order.length - 1]).toBe('unlisten updater-download')
  })

  it.each<[unknown, unknown]>([
    [null, null],
    [
      { rid: 1, currentVersion: '0.1.0', version: '0.2.0', notes: null, date: null },
      { rid: 1, currentVersion: '0.1.0', version: '0.2.0', notes: null, date: null },
    ],
  ])('check answer %j gives %j', async (answer, expected) => {
    const calls = answering(() => answer)
    expect(await updater.check({ timeoutMs: 15_000 })).toEqual(expected)
    expect(calls[0]).toEqual(['updater.check', { timeoutMs: 15_000 }])
  })
})
