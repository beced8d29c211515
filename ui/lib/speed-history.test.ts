import { describe, expect, it } from 'vitest'
import type { SyncProgress } from './client/types'
import {
  type ChartPoint,
  type SpeedHistory,
  type SpeedSample,
  SLOT_COUNT,
  addSample,
  averageSpeed,
  chartPeak,
  chartPoints,
  createSpeedHistory,
  elapsed,
  endProject,
  hasLiveReading,
  niceMax,
  speedReading,
} from './speed-history'

const MIB = 1_048_576

function sample(fields: Partial<SpeedSample>): SpeedSample {
  return { x: 0, speed: 1000, elapsedMs: 0, projectIndex: 0, doneBytes: 0, copying: true, deleting: false, ...fields }
}

const deleting = (fields: Partial<SpeedSample>) => sample({ copying: false, deleting: true, speed: 0, ...fields })

function feed(samples: Partial<SpeedSample>[], start: SpeedHistory = createSpeedHistory()): SpeedHistory {
  return samples.reduce((h, s) => addSample(h, 'deleting' in s && s.deleting ? deleting(s) : sample(s)), start)
}

// One sample per slot, each at the start of the next slot, at the given speeds.
function oneSamplePerSlot(speeds: number[], firstSlot = 0): Partial<SpeedSample>[] {
  return speeds.map((speed, i) => ({ x: (firstSlot + i) / SLOT_COUNT, speed, elapsedMs: (i + 1) * 100 }))
}

const filledSlots = (h: SpeedHistory) =>
  h.bins.flatMap((bin, k) => (bin ? [{ k, count: bin.count, project: bin.project, deleting: bin.deleting }] : []))

describe('addSample', () => {
  it.each<{ name: string; samples: Partial<SpeedSample>[]; expected: Partial<SpeedHistory> }>([
    {
      name: 'the first reading sets the scale at once',
      samples: [{ x: 0.001, speed: 1_500_000 }],
      expected: { plotPeak: 1_500_000, axisMax: 2 * MIB, peak: 1_500_000, current: 1_500_000, currentProject: 0 },
    },
    {
      name: 'a single spiky slot does not raise the scale',
      samples: oneSamplePerSlot([MIB, MIB, 10 * MIB, MIB, MIB]),
      expected: { plotPeak: MIB, axisMax: 1.2 * MIB, peak: 10 * MIB },
    },
    {
      name: 'two neighbouring slots at a higher speed raise it',
      samples: oneSamplePerSlot([MIB, MIB, 10 * MIB, 10 * MIB, MIB]),
      expected: { plotPeak: 10 * MIB, axisMax: 12 * MIB },
    },
    {
      name: 'neighbouring slots of different projects do not raise it',
      samples: [
        { x: 0, speed: MIB },
        { x: 0.4, speed: MIB },
        { x: 0.41, speed: 10 * MIB },
        { x: 0.5, speed: 10 * MIB, projectIndex: 1 },
        { x: 0.6, speed: MIB, projectIndex: 1 },
      ],
      expected: { plotPeak: MIB },
    },
    {
      name: 'a slot of five samples counts on its own',
      samples: [{ speed: MIB }, ...Array.from({ length: 5 }, () => ({ x: 0.1, speed: 10 * MIB }))],
      expected: { plotPeak: 10 * MIB, axisMax: 12 * MIB },
    },
    {
      name: 'the front never moves back and stays within 0..1',
      samples: [{ x: 0.5 }, { x: 0.3 }, { x: Number.NaN }, { x: -1 }],
      expected: { x: 0.5 },
    },
    {
      name: 'the front stops at 1',
      samples: [{ x: 3 }],
      expected: { x: 1 },
    },
    {
      name: 'non-finite or negative speeds read as 0',
      samples: [{ speed: MIB }, { speed: Number.NaN }, { speed: -5 }],
      expected: { current: 0, peak: MIB },
    },
    {
      name: 'a sample without a reading keeps the current speed and fills no slot',
      samples: [{ speed: 500 }, { x: 0.2, speed: null, elapsedMs: 300 }],
      expected: { current: 500, samples: 2, openBin: 0, x: 0.2 },
    },
    {
      name: 'a later project adds a boundary at the front it found, once',
      samples: [{ x: 0.5 }, { x: 0.5, projectIndex: 1 }, { x: 0.5, projectIndex: 2 }],
      expected: { boundaries: [0.5] },
    },
    {
      name: 'no boundary before the first project or at position 0',
      samples: [
        { x: 0, projectIndex: 0 },
        { x: 0, projectIndex: 1 },
      ],
      expected: { boundaries: [] },
    },
    {
      name: 'copying after deleting within one project is a restart',
      samples: [
        { x: 0.1, deleting: true },
        { x: 0.2, deleting: true },
        { x: 0.2, speed: MIB },
      ],
      expected: { restarts: [0.2], boundaries: [] },
    },
  ])('$name', ({ samples, expected }) => {
    expect(feed(samples)).toMatchObject(expected)
  })

  it.each<{ name: string; samples: Partial<SpeedSample>[]; slots: ReturnType<typeof filledSlots> }>([
    {
      name: 'a slot of another project is passed over',
      samples: [
        { x: 0.5, projectIndex: 0 },
        { x: 0.5, projectIndex: 1 },
      ],
      slots: [
        { k: 100, count: 1, project: 0, deleting: false },
        { k: 101, count: 1, project: 1, deleting: false },
      ],
    },
    {
      name: 'copying with a speed leaves the delete phase its own slot',
      samples: [
        { x: 0.5, deleting: true },
        { x: 0.5, speed: MIB },
      ],
      slots: [
        { k: 100, count: 1, project: 0, deleting: true },
        { k: 101, count: 1, project: 0, deleting: false },
      ],
    },
    {
      name: 'copying without speed shares the slot of the delete phase',
      samples: [
        { x: 0.5, deleting: true },
        { x: 0.5, speed: 0 },
      ],
      slots: [{ k: 100, count: 2, project: 0, deleting: false }],
    },
    {
      name: 'the last slot takes whatever comes',
      samples: [
        { x: 1, projectIndex: 0 },
        { x: 1, projectIndex: 1 },
      ],
      slots: [{ k: 199, count: 2, project: 1, deleting: false }],
    },
  ])('slots: $name', ({ samples, slots }) => {
    expect(filledSlots(feed(samples))).toEqual(slots)
  })

  it('counts elapsed time over the projects of the batch', () => {
    const h = feed([{ elapsedMs: 1000 }, { elapsedMs: 5000, x: 0.4 }, { elapsedMs: 200, x: 0.6, projectIndex: 1 }])
    expect(elapsed(h)).toBe(5200)
    expect(h.bins[120]?.elapsedMs).toBe(5200)
    expect(elapsed(createSpeedHistory())).toBe(0)
  })

  it.each<{ name: string; samples: Partial<SpeedSample>[]; average: number | null }>([
    {
      name: 'bytes over time between copying samples',
      samples: [
        { elapsedMs: 1000, doneBytes: 0 },
        { elapsedMs: 2000, doneBytes: 2 * MIB },
      ],
      average: 2 * MIB,
    },
    {
      name: 'nothing before half a second of copying',
      samples: [
        { elapsedMs: 1000, doneBytes: 0 },
        { elapsedMs: 1499, doneBytes: MIB },
      ],
      average: null,
    },
    {
      name: 'deleting time and the jump to a new project do not count',
      samples: [
        { elapsedMs: 0, deleting: true },
        { elapsedMs: 9000, deleting: true },
        { elapsedMs: 10_000, doneBytes: 0 },
        { elapsedMs: 11_000, doneBytes: MIB },
        { elapsedMs: 100, doneBytes: 50 * MIB, projectIndex: 1 },
        { elapsedMs: 1100, doneBytes: 51 * MIB, projectIndex: 1 },
      ],
      average: MIB,
    },
    {
      name: 'bytes that go back count as none',
      samples: [
        { elapsedMs: 0, doneBytes: MIB },
        { elapsedMs: 1000, doneBytes: 0 },
      ],
      average: 0,
    },
  ])('average speed: $name', ({ samples, average }) => {
    expect(averageSpeed(feed(samples))).toBe(average)
  })

  it('tells a live reading of the running project', () => {
    expect(hasLiveReading(createSpeedHistory())).toBe(false)
    expect(hasLiveReading(feed([{ speed: MIB }]))).toBe(true)
    expect(hasLiveReading(feed([{ speed: MIB }, { speed: null, projectIndex: 1 }]))).toBe(false)
    expect(hasLiveReading(feed([{ speed: MIB }, { speed: 0 }]))).toBe(false)
  })

  it('never changes the record it was given', () => {
    const before = feed([{ x: 0.1, speed: MIB }])
    const frozen = JSON.stringify(before)
    addSample(before, sample({ x: 0.1, speed: 2 * MIB }))
    expect(JSON.stringify(before)).toBe(frozen)
  })
})

describe('speedReading', () => {
  function payload(fields: Partial<SyncProgress>): SyncProgress {
    return {
      opId: 1,
      phase: 'copying',
      doneBytes: 0,
      totalBytes: 100,
      doneFiles: 0,
      totalFiles: 1,
      bytesPerSec: 0,
      costPerSec: 0,
      etaSecs: null,
      elapsedMs: 0,
      currentFile: null,
      errors: 0,
      deleteDone: 0,
      deleteTotal: 0,
      threads: 4,
      flushing: false,
      ...fields,
    }
  }
  const copyingSince = (ms: number) => feed([{ speed: null, elapsedMs: ms }])

  it.each<{ name: string; h: SpeedHistory; p: Partial<SyncProgress>; project?: number; reading: number | null }>([
    {
      name: 'deleting is 0 whatever the rate',
      h: createSpeedHistory(),
      p: { phase: 'deleting', bytesPerSec: 5 },
      reading: 0,
    },
    { name: 'a positive rate is the reading', h: createSpeedHistory(), p: { bytesPerSec: 1234 }, reading: 1234 },
    { name: 'finalizing without a rate is 0', h: createSpeedHistory(), p: { phase: 'finalizing' }, reading: 0 },
    { name: 'the first copying payload has none', h: createSpeedHistory(), p: { elapsedMs: 5000 }, reading: null },
    {
      name: 'a null rate counts as none',
      h: copyingSince(100),
      p: { bytesPerSec: null, elapsedMs: 600 },
      reading: null,
    },
    { name: 'none within the first second', h: copyingSince(100), p: { elapsedMs: 1099 }, reading: null },
    { name: '0 after the first second', h: copyingSince(100), p: { elapsedMs: 1100 }, reading: 0 },
    {
      name: '0 once the project had a reading',
      h: feed([{ speed: MIB, elapsedMs: 100 }]),
      p: { elapsedMs: 200 },
      reading: 0,
    },
    {
      name: 'another project starts without a reading',
      h: feed([{ speed: MIB, elapsedMs: 100 }]),
      p: { elapsedMs: 5000 },
      project: 1,
      reading: null,
    },
    {
      name: 'a non-finite rate counts as none',
      h: createSpeedHistory(),
      p: { bytesPerSec: Number.NaN },
      reading: null,
    },
  ])('$name', ({ h, p, project, reading }) => {
    expect(speedReading(h, payload(p), project ?? 0)).toBe(reading)
  })
})

describe('endProject', () => {
  const ran = feed([
    { x: 0.1, speed: MIB, elapsedMs: 1000 },
    { x: 0.25, speed: MIB, elapsedMs: 4000 },
  ])

  it.each<{
    name: string
    h: SpeedHistory
    args: [number, number, boolean]
    expected: Partial<SpeedHistory>
  }>([
    {
      name: 'a clean end moves the front only',
      h: ran,
      args: [0.5, 0, false],
      expected: { x: 0.5, gaps: [], boundaries: [], current: MIB },
    },
    {
      name: 'an aborted project leaves a gap up to the fraction',
      h: ran,
      args: [0.4, 0, true],
      expected: { x: 0.4, gaps: [{ from: 0.25, to: 0.4, project: 0 }], current: 0, projectIndex: 0 },
    },
    {
      name: 'a tiny move leaves no gap',
      h: ran,
      args: [0.2505, 0, true],
      expected: { x: 0.2505, gaps: [], current: MIB },
    },
    {
      name: 'a later project that never sampled adds its border and closes the time before it',
      h: ran,
      args: [0.6, 1, true],
      expected: {
        x: 0.6,
        boundaries: [0.25],
        gaps: [{ from: 0.25, to: 0.6, project: 1 }],
        projectIndex: 1,
        elapsedOffsetMs: 4000,
        last: null,
        copyStartMs: null,
        copyHasReading: false,
      },
    },
    {
      name: 'the first project adds no border',
      h: createSpeedHistory(),
      args: [0.3, 0, false],
      expected: { x: 0.3, boundaries: [] },
    },
  ])('$name', ({ h, args, expected }) => {
    expect(endProject(h, ...args)).toMatchObject(expected)
  })

  it('changes nothing when the front does not move', () => {
    expect(endProject(ran, 0.1, 0, true)).toBe(ran)
    expect(endProject(ran, Number.NaN, 0, true)).toBe(ran)
  })

  it('keeps the elapsed time across a project that never sampled', () => {
    const h = feed([{ x: 0.6, elapsedMs: 500, projectIndex: 2 }], endProject(ran, 0.5, 1, true))
    expect(elapsed(h)).toBe(4500)
  })
})

describe('chartPoints', () => {
  const xs = (points: ChartPoint[]) => points.map((p) => Number(p.x.toFixed(4)))
  const speeds = (points: ChartPoint[]) => points.map((p) => p.speed)

  it('draws nothing before the first reading', () => {
    expect(chartPoints(createSpeedHistory())).toEqual([])
    expect(chartPoints(feed([{ x: 0.3, speed: null }]))).toEqual([])
  })

  it.each<{ name: string; h: () => SpeedHistory; x: number[]; speed: number[] }>([
    {
      name: 'a start near 0 is drawn from 0; the last point shows the current speed',
      h: () =>
        feed([
          { x: 0.005, speed: 100 },
          { x: 0.5, speed: 300 },
          { x: 0.5, speed: 500 },
        ]),
      x: [0, 0.005, 0.5],
      speed: [100, 100, 500],
    },
    {
      name: 'a later start rises from a point without a reading',
      h: () => feed([{ x: 0.3, speed: 100 }]),
      x: [0.3, 0.3],
      speed: [0, 100],
    },
    {
      name: 'a front beyond the last point adds a point there at the current speed',
      h: () =>
        feed([
          { x: 0.005, speed: 100 },
          { x: 0.5, speed: null },
        ]),
      x: [0, 0.005, 0.5],
      speed: [100, 100, 100],
    },
    {
      name: 'an aborted project drops to 0 from the front it reached to where it ended',
      h: () =>
        endProject(
          feed([
            { x: 0.005, speed: 100 },
            { x: 0.25, speed: 200 },
          ]),
          0.4,
          0,
          true,
        ),
      x: [0, 0.005, 0.25, 0.251, 0.4],
      speed: [100, 100, 200, 0, 0],
    },
    {
      name: 'the next project steps up at the end of the gap',
      h: () =>
        feed(
          [{ x: 0.5, speed: 300, projectIndex: 1 }],
          endProject(
            feed([
              { x: 0.005, speed: 100 },
              { x: 0.25, speed: 200 },
            ]),
            0.4,
            0,
            true,
          ),
        ),
      x: [0, 0.005, 0.25, 0.251, 0.399, 0.4, 0.5],
      speed: [100, 100, 200, 0, 0, 300, 300],
    },
    {
      name: 'a second project steps at its boundary instead of sloping',
      h: () =>
        feed([
          { x: 0.005, speed: 100 },
          { x: 0.3, speed: 100 },
          { x: 0.5, speed: 400, projectIndex: 1 },
          { x: 0.8, speed: 400, projectIndex: 1 },
        ]),
      x: [0, 0.005, 0.3, 0.301, 0.8],
      speed: [100, 100, 100, 400, 400],
    },
    {
      name: 'copying after deleting steps at the restart',
      h: () =>
        feed([
          { x: 0.005, deleting: true },
          { x: 0.2, deleting: true },
          { x: 0.3, speed: 500 },
        ]),
      x: [0, 0.005, 0.2, 0.201, 0.3],
      speed: [0, 0, 0, 500, 500],
    },
  ])('$name', ({ h, x, speed }) => {
    const points = chartPoints(h())
    expect(xs(points)).toEqual(x)
    expect(speeds(points)).toEqual(speed)
  })

  it('repeats the last point before a border that lies well after it', () => {
    // Project 0 samples at 0.1 only; its front then moves to 0.3 without readings.
    const h = feed([
      { x: 0.005, speed: 100 },
      { x: 0.1, speed: 100 },
      { x: 0.3, speed: null },
      { x: 0.45, speed: 400, projectIndex: 1 },
    ])
    const points = chartPoints(h)
    expect(xs(points)).toEqual([0, 0.005, 0.1, 0.299, 0.3, 0.45])
    expect(speeds(points)).toEqual([100, 100, 100, 100, 400, 400])
  })

  it('names the project and batch elapsed time of every point', () => {
    const h = feed([
      { x: 0.005, speed: 100, elapsedMs: 900 },
      { x: 0.5, speed: 200, elapsedMs: 3000, projectIndex: 1 },
    ])
    expect(chartPoints(h).map((p) => [p.project, p.elapsedMs])).toEqual([
      [0, 900],
      [0, 900],
      [1, 3900], // placed at the border
      [1, 3900], // the front
    ])
  })

  it('marks the lead-in as having no reading', () => {
    expect(chartPoints(feed([{ x: 0.3, speed: 100 }]))[0].noReading).toBe(true)
    expect(chartPoints(feed([{ x: 0.005, speed: 100 }]))[0].noReading).toBeUndefined()
  })

  it('stays near one point per slot however long the sync runs', () => {
    let h = createSpeedHistory()
    const events = 18_000 // 30 minutes at 10 a second
    for (let i = 0; i < events; i++) {
      h = addSample(h, sample({ x: i / events, speed: MIB + (i % 7) * 1000, elapsedMs: i * 100, doneBytes: i * MIB }))
    }
    expect(h.bins).toHaveLength(SLOT_COUNT)
    expect(chartPoints(h).length).toBeLessThanOrEqual(SLOT_COUNT + 2)
  })
})

describe('chartPeak', () => {
  const point = (x: number, speed: number): ChartPoint => ({ x, speed, elapsedMs: 0, project: 0 })
  it.each([
    { name: 'the first of the highest', points: [point(0, 1), point(0.1, 5), point(0.2, 5)], peak: 0.1 },
    { name: 'none when nothing moved', points: [point(0, 0), point(0.1, 0)], peak: null },
    { name: 'none without points', points: [], peak: null },
  ])('$name', ({ points, peak }) => {
    expect(chartPeak(points)?.x ?? null).toBe(peak)
  })
})

describe('niceMax', () => {
  it.each([
    [1_500_000, 1.6 * MIB],
    [900, 1024],
    [800, 800],
    [1, 1],
    [1.1, 1.2],
    [999, 1024],
    [1000, 1024],
    [1024, 1024],
    [1025, 1.2 * 1024],
    [10 * MIB, 10 * MIB],
    [11.5 * MIB, 12 * MIB],
    [0, MIB],
    [-1, MIB],
    [Number.NaN, MIB],
    [Number.POSITIVE_INFINITY, MIB],
    [1024 ** 5 * 700, 800 * 1024 ** 5],
    [1024 ** 5 * 5000, 1024 ** 6], // no unit beyond the fifth power
  ])('%s gives %s', (value, nice) => {
    expect(niceMax(value)).toBe(nice)
  })
})
