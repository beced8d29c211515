import { readFileSync } from 'node:fs'
import path from 'node:path'
import { describe, expect, it } from 'vitest'
import { THEME_HINT_SCRIPT } from './lib/theme'

const html = readFileSync(path.join(import.meta.dirname, 'index.html'), 'utf8')

describe('index.html', () => {
  it('applies the theme hint with the same script the theme module defines', () => {
    expect(html).toContain(`<script>${THEME_HINT_SCRIPT}</script>`)
    // Before any module script, so it runs before the first paint.
    expect(html.indexOf(THEME_HINT_SCRIPT)).toBeLessThan(html.indexOf('type="module"'))
  })

  it('asks for no file besides the bundle (no favicon file)', () => {
    const refs = [...html.matchAll(/(?:src|href)="([^"]+)"/g)].map((m) => m[1])
    expect(refs).toEqual(['data:,', '/main.tsx'])
  })
})
