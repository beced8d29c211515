import { describe, expect, it } from 'vitest'
import {
  type PeakInputs,
  isPlateau,
  placePeakLabel,
  placeSpeedTag,
  placeTooltip,
  scaleLabels,
  speedScale,
  speedY,
} from './chart-geometry'
import type { ChartPoint } from '../../lib/speed-history'

const MIB = 1_048_576
const point = (x: number, speed: number, project = 0): ChartPoint => ({ x, speed, elapsedMs: 0, project })

describe('the vertical scale', () => {
  it.each([
    { name: 'a speed of 0 sits 3 px above the bottom', axisMax: MIB, speed: 0, y: 137 },
    { name: 'the top of the scale is the top edge', axisMax: MIB, speed: MIB, y: 0 },
    { name: 'half the top', axisMax: MIB, speed: MIB / 2, y: 68.5 },
    { name: 'above the top is clamped', axisMax: MIB, speed: 5 * MIB, y: 0 },
    { name: 'below zero is clamped', axisMax: MIB, speed: -MIB, y: 140 },
    { name: 'no scale yet reads as 1 MiB/s', axisMax: 0, speed: MIB, y: 0 },
  ])('$name', ({ axisMax, speed, y }) => {
    expect(speedY(speedScale(axisMax), speed)).toBeCloseTo(y, 6)
  })

  it('has no lifted zero on a plot of 3 px or less', () => {
    expect(speedScale(MIB, 3).bottom).toBe(0)
  })

  it.each([
    { axisMax: 0, labels: [] },
    { axisMax: MIB, labels: ['0', '0.5 MB/s', '1 MB/s'] },
    { axisMax: 1.6 * MIB, labels: ['0', '0.8 MB/s', '1.6 MB/s'] },
    { axisMax: 800, labels: ['0', '400 B/s', '800 B/s'] },
    { axisMax: 1024, labels: ['0', '0.5 KB/s', '1 KB/s'] },
    { axisMax: 12 * MIB, labels: ['0', '6 MB/s', '12 MB/s'] },
    { axisMax: 500 * 1024 ** 3, labels: ['0', '250 GB/s', '500 GB/s'] },
    { axisMax: 2048 * 1024 ** 5, labels: ['0', '1,024 PB/s', '2,048 PB/s'] },
  ])('labels for a top of $axisMax: $labels', ({ axisMax, labels }) => {
    expect(scaleLabels(axisMax).map((l) => l.text)).toEqual(labels)
  })
})

describe('placeSpeedTag', () => {
  it.each([
    { name: 'room at the right: centred on the line', front: 300, lineY: 60, expected: { at: 'right', centerY: 60 } },
    { name: 'kept 10 px from the top', front: 300, lineY: 2, expected: { at: 'right', centerY: 10 } },
    { name: 'kept 10 px from the bottom', front: 300, lineY: 137, expected: { at: 'right', centerY: 130 } },
    {
      name: 'a narrow right side puts it left of the front, above a low line',
      front: 500,
      lineY: 60,
      expected: { at: 'front', right: 492, bottom: 50, top: null },
    },
    {
      name: 'below a line near the top',
      front: 500,
      lineY: 33,
      expected: { at: 'front', right: 492, top: 43, bottom: null },
    },
    { name: 'exactly 150 px is not enough room', front: 450, lineY: 34, expected: { at: 'front', bottom: 24 } },
  ])('$name', ({ front, lineY, expected }) => {
    expect(placeSpeedTag(600, 140, front, lineY)).toMatchObject(expected)
  })
})

describe('placePeakLabel', () => {
  // A peak at 20% of a 600 px plot, front at 80%.
  const points = [
    point(0, 0),
    point(0.1, MIB),
    point(0.2, 4 * MIB),
    point(0.3, MIB),
    point(0.5, MIB),
    point(0.6, MIB),
    point(0.8, MIB),
  ]
  const base: PeakInputs = {
    peak: points[2],
    points,
    width: 600,
    scale: speedScale(8 * MIB),
    average: MIB,
    current: MIB,
    frontX: 480,
    tagAtRight: false,
  }

  it('sits 8 px above its dot, centred, when there is room', () => {
    const placed = placePeakLabel(base)!
    expect(placed.dotX).toBe(120)
    expect(placed.align).toBe('middle')
    expect(placed.textBottom).toBeCloseTo(placed.dotY - 8, 6)
  })

  it.each<{ name: string; change: Partial<PeakInputs> }>([
    { name: 'no peak', change: { peak: null } },
    { name: 'no width', change: { width: 0 } },
    { name: 'no average', change: { average: null } },
    { name: 'not above 1.25 times the average', change: { average: 3.2 * MIB } },
    { name: 'not above 1.08 times the current speed', change: { current: 3.8 * MIB } },
    {
      name: 'too close to the right edge',
      change: { peak: point(0.8, 4 * MIB), points: [...points, point(0.8, 4 * MIB)], frontX: 560, tagAtRight: true },
    },
    { name: 'the front too close (tag elsewhere)', change: { frontX: 296 } },
    { name: 'the front too close (tag at the right)', change: { frontX: 184, tagAtRight: true } },
    { name: 'a plateau', change: { points: [...points, point(0.21, 4 * MIB), point(0.22, 4 * MIB)] } },
  ])('is not shown: $name', ({ change }) => {
    expect(placePeakLabel({ ...base, ...change })).toBeNull()
  })

  it('needs less room to the front when the speed tag sits at the right', () => {
    expect(placePeakLabel({ ...base, frontX: 185, tagAtRight: true })).not.toBeNull()
  })

  it('goes above the plot near its top and aligns left near its left edge', () => {
    const high = point(0.05, 7.9 * MIB)
    const low = Array.from({ length: 10 }, (_, i) => point(0.3 + i / 100, MIB))
    const placed = placePeakLabel({ ...base, peak: high, points: [points[0], high, ...low] })!
    expect(placed.textBottom).toBe(-4)
    expect(placed.align).toBe('start')
  })

  it.each([
    { speeds: [10, 10, 10, 1, 1, 1, 1, 1, 1, 1], plateau: true },
    { speeds: [10, 9.8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1], plateau: false },
  ])('plateau of $speeds: $plateau', ({ speeds, plateau }) => {
    expect(
      isPlateau(
        speeds.map((s, i) => point(i / 10, s)),
        10,
      ),
    ).toBe(plateau)
  })
})

describe('placeTooltip', () => {
  const size = { width: 100, height: 50 }
  const plot = { width: 600, height: 140 }
  it.each([
    { name: 'below right of the cursor', at: [100, 20], expected: { left: 114, top: 34 } },
    { name: 'left of it near the right edge', at: [550, 20], expected: { left: 436, top: 34 } },
    { name: 'above it near the bottom', at: [100, 120], expected: { left: 114, top: 56 } },
  ])('$name', ({ at, expected }) => {
    expect(placeTooltip(at[0], at[1], size, plot)).toEqual(expected)
  })
})
