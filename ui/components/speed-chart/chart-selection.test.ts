import { describe, expect, it } from 'vitest'
import { type ChartSelection, hoverSelection, keySelection, nearestPointIndex, selectedIndex } from './chart-selection'
import type { ChartPoint } from '../../lib/speed-history'

const point = (x: number, project = 0): ChartPoint => ({ x, speed: 1, elapsedMs: 0, project })
// 20 points, the last ten of project 1.
const points = Array.from({ length: 20 }, (_, i) => point(i / 20, i < 10 ? 0 : 1))
const at = (i: number): ChartSelection => ({
  x: points[i].x,
  project: points[i].project,
  follow: i === points.length - 1,
})
const follow: ChartSelection = { ...at(19), follow: true }

describe('nearestPointIndex', () => {
  const border = [point(0.25, 0), point(0.5, 0), point(0.5, 1), point(0.75, 1)]
  it.each([
    { x: 0.3, project: undefined, index: 0 },
    { x: 0.5, project: 0, index: 1 },
    { x: 0.5, project: 1, index: 2 },
    { x: 0.5, project: undefined, index: 1 },
    { x: 0.375, project: 1, index: 2 }, // equally near 0.25 and 0.5: the 0.5 of project 1 wins
    { x: 0.625, project: 0, index: 1 }, // equally near 0.5 and 0.75: project 0's point wins
    { x: 0.625, project: 1, index: 2 },
  ])('x $x, project $project -> $index', ({ x, project, index }) => {
    expect(nearestPointIndex(border, x, project)).toBe(index)
  })
})

describe('keySelection', () => {
  it.each<{ name: string; from: ChartSelection | null; key: string; shift?: boolean; to: number | null | undefined }>([
    { name: 'Right without a selection takes the latest', from: null, key: 'ArrowRight', to: 19 },
    { name: 'Left without a selection takes the latest', from: null, key: 'ArrowLeft', to: 19 },
    { name: 'Shift+Left without a selection goes nine back', from: null, key: 'ArrowLeft', shift: true, to: 10 },
    { name: 'Left moves one back', from: at(5), key: 'ArrowLeft', to: 4 },
    { name: 'Shift+Left moves ten back', from: at(15), key: 'ArrowLeft', shift: true, to: 5 },
    { name: 'Shift+Right moves ten on', from: at(2), key: 'ArrowRight', shift: true, to: 12 },
    { name: 'stops at the first point', from: at(3), key: 'ArrowLeft', shift: true, to: 0 },
    { name: 'stops at the last point', from: at(15), key: 'ArrowRight', shift: true, to: 19 },
    { name: 'Home takes the first point', from: at(7), key: 'Home', to: 0 },
    { name: 'End takes the latest', from: at(7), key: 'End', to: 19 },
    { name: 'Escape clears', from: at(7), key: 'Escape', to: null },
    { name: 'Escape without a selection is not the chart’s', from: null, key: 'Escape', to: undefined },
    { name: 'other keys are not the chart’s', from: at(7), key: 'a', to: undefined },
  ])('$name', ({ from, key, shift, to }) => {
    const next = keySelection(points, from, key, shift ?? false)
    if (to === undefined || to === null) expect(next).toBe(to)
    else expect(selectedIndex(points, next!)).toBe(to)
  })

  it('follows the latest point once it reaches it', () => {
    const next = keySelection(points, at(18), 'ArrowRight', false)!
    expect(next.follow).toBe(true)
    const grown = [...points, point(0.99, 1)]
    expect(selectedIndex(grown, next)).toBe(20)
    expect(selectedIndex(grown, at(5))).toBe(5)
  })

  it('does nothing without points', () => {
    expect(keySelection([], null, 'ArrowRight', false)).toBeUndefined()
    expect(selectedIndex([], follow)).toBeNull()
  })
})

describe('hoverSelection', () => {
  it('takes the nearest point and keeps to the project of the previous one on a tie', () => {
    const border = [point(0.5, 0), point(0.5, 1)]
    expect(hoverSelection(border, 0.5, null)?.project).toBe(0)
    expect(hoverSelection(border, 0.5, { x: 0.6, project: 1, follow: false })?.project).toBe(1)
    expect(hoverSelection([], 0.5, null)).toBeNull()
  })
})
