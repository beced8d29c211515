// (The theme-hint script in index.html is checked by lib/theme.test.ts.)
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { describe, expect, it } from 'vitest'

const html = readFileSync(path.join(import.meta.dirname, 'index.html'), 'utf8')

describe('index.html', () => {
  it('asks for no file besides the bundle (no favicon file)', () => {
    const refs = [...html.matchAll(/(?:src|href)="([^"]+)"/g)].map((m) => m[1])
    expect(refs).toEqual(['data:,', '/main.tsx'])
  })
})
