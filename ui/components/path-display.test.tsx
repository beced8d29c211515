// @vitest-environment happy-dom
import { cleanup, render } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { PathDisplay, RelativePathDisplay, splitRelativePath } from './path-display'

afterEach(cleanup)

describe('splitRelativePath', () => {
  it.each([
    ['Assets/Art/hero.png', 'Assets/Art/', 'hero.png'],
    ['readme.md', '', 'readme.md'],
    ['Assets/', 'Assets/', ''],
    ['a/b/c/d', 'a/b/c/', 'd'],
  ])('%s -> "%s" + "%s"', (path, directory, name) => {
    expect(splitRelativePath(path)).toEqual({ directory, name })
  })
})

describe('PathDisplay', () => {
  it('shows the whole path left to right inside a start-cut box, focusable by default', () => {
    const { container } = render(<PathDisplay path="/home/me/Projects/Game" />)
    const box = container.querySelector('[data-slot="path-display"]') as HTMLElement
    expect(box.getAttribute('dir')).toBe('rtl')
    expect(box.tabIndex).toBe(0)
    const run = box.querySelector('bdi')!
    expect(run.getAttribute('dir')).toBe('ltr')
    expect(run.textContent).toBe('/home/me/Projects/Game')
  })

  it('can be left out of the keyboard order', () => {
    const { container } = render(<PathDisplay path="C:\\Game" focusable={false} />)
    const box = container.querySelector('[data-slot="path-display"]') as HTMLElement
    expect(box.hasAttribute('tabindex')).toBe(false)
  })
})

describe('RelativePathDisplay', () => {
  it.each([
    ['Assets/Art/hero.png', false, 'Assets/Art/', 'hero.png'],
    ['Assets/Art', true, 'Assets/', 'Art/'],
    ['root.txt', false, null, 'root.txt'],
  ])('%s (folder: %s)', (path, isDir, directory, name) => {
    const { container } = render(<RelativePathDisplay path={path} isDir={isDir} />)
    const dir = container.querySelector('[data-part="directory"]')
    expect(dir?.textContent ?? null).toBe(directory)
    expect(container.querySelector('[data-part="name"]')!.textContent).toBe(name)
  })
})
