import { describe, expect, it } from 'vitest'
import { fallbackId, newId } from './ids'

describe('project identifiers', () => {
  it('uses the random UUID when the page can make one', () => {
    expect(newId({ randomUUID: () => 'uuid-1', now: () => 0, random: () => 0 })).toBe('uuid-1')
  })

  it.each<[string, (() => string) | undefined]>([
    ['missing', undefined],
    [
      'refusing',
      () => {
        throw new Error('not a secure context')
      },
    ],
  ])('falls back to time and random characters when randomUUID is %s', (_label, randomUUID) => {
    const id = newId({ randomUUID, now: () => 1_700_000_000_000, random: () => 0.5 })
    expect(id).toBe(`p-${(1_700_000_000_000).toString(36)}-iiiiiiii`)
  })

  it("keeps the fallback's random part within base 36", () => {
    expect(fallbackId(0, () => 0)).toBe('p-0-00000000')
    expect(fallbackId(35, () => 0.9999999999)).toBe('p-z-zzzzzzzz')
  })

  it('makes distinct identifiers by default', () => {
    const ids = new Set(Array.from({ length: 50 }, () => newId()))
    expect(ids.size).toBe(50)
  })
})
