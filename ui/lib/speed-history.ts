// The record behind the speed chart: one sample per sync-progress event,
// folded into a fixed number of slots across the batch's progress (0..1 of
// the batch's work), with the borders between projects, restarts after a
// delete phase and the stretches an aborted project skipped. A sync of any
// length keeps the same small record and draws about one point per slot.
//
// Every operation is pure and returns a new record; a record is never
// changed in place, so a state holder can compare by identity.
import type { SyncProgress } from './client/types'

export const SLOT_COUNT = 200
// Positions closer than this count as the same place on the axis.
const NEAR = 0.001
const MIB = 1_048_576
// A point made of a single busy slot does not raise the scale until a slot
// holds this many samples (or its neighbour reaches the same speed).
const STEADY_SLOT_SAMPLES = 5
// Headroom above the plotted peak when the scale grows.
const AXIS_HEADROOM = 1.15
// Copying without a rate shows no point for this long, then a speed of 0.
const FIRST_READING_GRACE_MS = 1000
// The average speed needs this much copying time to mean anything.
const AVERAGE_MIN_MS = 500

export interface SpeedBin {
  xSum: number
  speedSum: number
  count: number
  elapsedMs: number // batch elapsed time of its last sample
  project: number
  deleting: boolean // its last sample was taken while deleting
}

export interface SpeedGap {
  from: number
  to: number
  project: number
}

export interface LastSample {
  elapsedMs: number // of its own project
  doneBytes: number
  copying: boolean
  deleting: boolean
}

export interface SpeedHistory {
  bins: ReadonlyArray<SpeedBin | null>
  x: number
  current: number
  currentProject: number
  peak: number
  plotPeak: number
  axisMax: number
  openBin: number
  settledAvg: number | null
  settledProject: number
  copyBytes: number
  copyMs: number
  boundaries: readonly number[]
  restarts: readonly number[]
  gaps: readonly SpeedGap[]
  samples: number
  projectIndex: number
  elapsedOffsetMs: number
  copyStartMs: number | null
  copyHasReading: boolean
  last: LastSample | null
}

export interface SpeedSample {
  x: number // batch progress fraction
  speed: number | null // bytes per second, or null for no reading
  elapsedMs: number // of the running project
  projectIndex: number // among the batch's syncing projects
  doneBytes: number // of the batch
  copying: boolean
  deleting: boolean
}

export interface ChartPoint {
  x: number
  speed: number
  elapsedMs: number // batch elapsed time
  project: number
  // The lead-in before the first reading: drawn, but has no speed to tell.
  noReading?: boolean
}

const EMPTY_BINS: ReadonlyArray<SpeedBin | null> = Object.freeze(new Array<SpeedBin | null>(SLOT_COUNT).fill(null))

export function createSpeedHistory(): SpeedHistory {
  return {
    bins: EMPTY_BINS,
    x: 0,
    current: 0,
    currentProject: -1,
    peak: 0,
    plotPeak: 0,
    axisMax: 0,
    openBin: -1,
    settledAvg: null,
    settledProject: -1,
    copyBytes: 0,
    copyMs: 0,
    boundaries: [],
    restarts: [],
    gaps: [],
    samples: 0,
    projectIndex: -1,
    elapsedOffsetMs: 0,
    copyStartMs: null,
    copyHasReading: false,
    last: null,
  }
}

const clamp01 = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0)
const nonNegative = (value: number) => (Number.isFinite(value) && value > 0 ? value : 0)

function withPosition(list: readonly number[], position: number): readonly number[] {
  return list.includes(position) ? list : [...list, position]
}

const binAverage = (bin: SpeedBin) => bin.speedSum / bin.count

// The slot a reading goes to: the one under the front, or further right
// while that one belongs to another project, or to this project's delete
// phase when copying has begun. Never past the last slot.
function slotFor(bins: ReadonlyArray<SpeedBin | null>, front: number, sample: SpeedSample, speed: number): number {
  let k = Math.min(SLOT_COUNT - 1, Math.floor(front * SLOT_COUNT))
  while (k < SLOT_COUNT - 1) {
    const bin = bins[k]
    if (!bin) break
    const otherProject = bin.project !== sample.projectIndex
    const afterDeleting = bin.deleting && !sample.deleting && speed > 0
    if (!otherProject && !afterDeleting) break
    k += 1
  }
  return k
}

interface SlotUpdate {
  bins: ReadonlyArray<SpeedBin | null>
  openBin: number
  settledAvg: number | null
  settledProject: number
  plotPeak: number
}

function foldIntoSlot(
  h: SpeedHistory,
  front: number,
  sample: SpeedSample,
  speed: number,
  batchElapsedMs: number,
): SlotUpdate {
  const k = slotFor(h.bins, front, sample, speed)
  let { settledAvg, settledProject, plotPeak } = h
  const closing = h.openBin >= 0 && h.openBin !== k ? h.bins[h.openBin] : null
  if (closing) {
    // Only two neighbouring slots of one project that both reach a speed
    // raise the scale; a single spike does not.
    const avg = binAverage(closing)
    if (settledAvg !== null && settledProject === closing.project) {
      plotPeak = Math.max(plotPeak, Math.min(settledAvg, avg))
    }
    settledAvg = avg
    settledProject = closing.project
  }
  const before = h.bins[k]
  const bin: SpeedBin = {
    xSum: (before?.xSum ?? 0) + front,
    speedSum: (before?.speedSum ?? 0) + speed,
    count: (before?.count ?? 0) + 1,
    elapsedMs: batchElapsedMs,
    project: sample.projectIndex,
    deleting: sample.deleting,
  }
  if (bin.count >= STEADY_SLOT_SAMPLES || plotPeak === 0) plotPeak = Math.max(plotPeak, binAverage(bin))
  const bins = h.bins.slice()
  bins[k] = bin
  return { bins, openBin: k, settledAvg, settledProject, plotPeak }
}

// Folds one sample in.
export function addSample(h: SpeedHistory, sample: SpeedSample): SpeedHistory {
  const speed = sample.speed === null ? null : nonNegative(sample.speed)
  const sampleElapsed = nonNegative(sample.elapsedMs)
  const doneBytes = nonNegative(sample.doneBytes)
  const last = h.last
  const projectChanged = sample.projectIndex !== h.projectIndex

  let boundaries = h.boundaries
  if (projectChanged && sample.projectIndex > h.projectIndex && sample.projectIndex > 0 && h.x > 0) {
    boundaries = withPosition(boundaries, h.x)
  }
  let restarts = h.restarts
  if (!projectChanged && last?.deleting && sample.copying) restarts = withPosition(restarts, h.x)

  const elapsedOffsetMs = projectChanged && last ? h.elapsedOffsetMs + last.elapsedMs : h.elapsedOffsetMs
  const batchElapsedMs = elapsedOffsetMs + sampleElapsed

  let { copyBytes, copyMs } = h
  if (!projectChanged && last?.copying && sample.copying && sampleElapsed > last.elapsedMs) {
    copyMs += sampleElapsed - last.elapsedMs
    copyBytes += Math.max(0, doneBytes - last.doneBytes)
  }

  const front = Math.max(h.x, clamp01(sample.x))
  const slots: SlotUpdate =
    speed === null
      ? {
          bins: h.bins,
          openBin: h.openBin,
          settledAvg: h.settledAvg,
          settledProject: h.settledProject,
          plotPeak: h.plotPeak,
        }
      : foldIntoSlot(h, front, sample, speed, batchElapsedMs)

  let copyStartMs: number | null
  if (sample.copying) copyStartMs = projectChanged || h.copyStartMs === null ? sampleElapsed : h.copyStartMs
  else copyStartMs = projectChanged ? null : h.copyStartMs

  return {
    ...h,
    ...slots,
    x: front,
    current: speed ?? h.current,
    currentProject: speed !== null ? sample.projectIndex : h.currentProject,
    peak: Math.max(h.peak, speed ?? 0),
    axisMax: slots.plotPeak > h.axisMax ? niceMax(slots.plotPeak * AXIS_HEADROOM) : h.axisMax,
    copyBytes,
    copyMs,
    boundaries,
    restarts,
    samples: h.samples + 1,
    projectIndex: sample.projectIndex,
    elapsedOffsetMs,
    copyStartMs,
    copyHasReading: (!projectChanged && h.copyHasReading) || (sample.copying && speed !== null),
    last: { elapsedMs: sampleElapsed, doneBytes, copying: sample.copying, deleting: sample.deleting },
  }
}

// A project's sync ended with the batch at `fraction`: the front moves
// there, and an aborted project leaves the rest of its stretch as a gap.
export function endProject(h: SpeedHistory, fraction: number, project: number, aborted: boolean): SpeedHistory {
  const front = Math.max(h.x, clamp01(fraction))
  if (front === h.x) return h
  const boundaries =
    project > 0 && project !== h.projectIndex && h.x > 0 ? withPosition(h.boundaries, h.x) : h.boundaries
  if (!aborted || front - h.x <= NEAR) return { ...h, x: front, boundaries }

  const moved: SpeedHistory = {
    ...h,
    x: front,
    boundaries,
    gaps: [...h.gaps, { from: h.x, to: front, project }],
    current: 0,
    projectIndex: project,
  }
  if (project === h.projectIndex) return moved
  // The ended project never sampled: the time of the one before it is done.
  return {
    ...moved,
    elapsedOffsetMs: h.elapsedOffsetMs + (h.last?.elapsedMs ?? 0),
    last: null,
    copyStartMs: null,
    copyHasReading: false,
  }
}

// The speed a payload stands for, or null while a fresh copy phase has not
// had time to measure one.
export function speedReading(h: SpeedHistory, payload: SyncProgress, projectIndex: number): number | null {
  if (payload.phase === 'deleting') return 0
  const rate = payload.bytesPerSec
  if (typeof rate === 'number' && Number.isFinite(rate) && rate > 0) return rate
  if (payload.phase === 'finalizing') return 0
  const sameProject = projectIndex === h.projectIndex
  const hadReading = sameProject && h.copyHasReading
  const copyStart = sameProject ? h.copyStartMs : null
  if (!hadReading && (copyStart === null || payload.elapsedMs - copyStart < FIRST_READING_GRACE_MS)) return null
  return 0
}

// Bytes per second while copying, or null before there is enough to tell.
export function averageSpeed(h: SpeedHistory): number | null {
  return h.copyMs >= AVERAGE_MIN_MS ? (h.copyBytes / h.copyMs) * 1000 : null
}

// Milliseconds since the sync phase began, over all its projects.
export function elapsed(h: SpeedHistory): number {
  return h.elapsedOffsetMs + (h.last?.elapsedMs ?? 0)
}

export function hasLiveReading(h: SpeedHistory): boolean {
  return h.currentProject === h.projectIndex && h.current > 0
}

// A rounded top for the speed scale: the smallest power of 1024 in which the
// value is below 1000, times the first step at least as large.
const NICE_STEPS = [
  1, 1.2, 1.6, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 30, 40, 50, 60, 80, 100, 120, 160, 200, 300, 400, 500, 600, 800,
]
const LARGEST_UNIT = 1024 ** 5

export function niceMax(value: number): number {
  if (!Number.isFinite(value) || value <= 0) return MIB
  let unit = 1
  while (value >= 1000 * unit && unit < LARGEST_UNIT) unit *= 1024
  const scaled = value / unit
  const step = NICE_STEPS.find((s) => s >= scaled)
  return step === undefined ? 1024 * unit : step * unit
}

// ---- Points to draw ------------------------------------------------------------

function binPoint(bin: SpeedBin): ChartPoint {
  return { x: bin.xSum / bin.count, speed: binAverage(bin), elapsedMs: bin.elapsedMs, project: bin.project }
}

// A stretch an aborted project skipped: a drop to 0 right after the last
// point, held to the end of the gap.
function drawGap(points: ChartPoint[], gap: SpeedGap, exactEnd: boolean): void {
  const before = points.at(-1)
  if (before && before.x < gap.from - NEAR) points.push({ ...before, x: gap.from })
  const last = points.at(-1)
  const elapsedMs = last?.elapsedMs ?? 0
  const start = last ? last.x + NEAR : gap.from
  points.push({ x: start, speed: 0, elapsedMs, project: gap.project })
  if (gap.to - start > NEAR)
    points.push({ x: exactEnd ? gap.to : gap.to - NEAR, speed: 0, elapsedMs, project: gap.project })
}

function firstBetween(positions: readonly number[], from: number, to: number): number | undefined {
  return positions.find((b) => b >= from - NEAR && b <= to + NEAR)
}

// Where a new project begins or copying restarts after deleting, the line
// steps at that position instead of sloping across it.
function stepAtBorder(points: ChartPoint[], point: ChartPoint, h: SpeedHistory): ChartPoint {
  const previous = points.at(-1)
  if (!previous) return point
  let border: number | undefined
  if (point.project !== previous.project) border = firstBetween(h.boundaries, previous.x, point.x)
  else if (previous.speed === 0 && point.speed > 0) border = firstBetween(h.restarts, previous.x, point.x)
  if (border === undefined) return point
  if (border - NEAR > previous.x + NEAR) points.push({ ...previous, x: border - NEAR })
  const placed = Math.max(border, points.at(-1)!.x + NEAR)
  return placed < point.x - NEAR ? { ...point, x: placed } : point
}

export function chartPoints(h: SpeedHistory): ChartPoint[] {
  const points: ChartPoint[] = []
  let nextGap = 0
  for (const bin of h.bins) {
    if (!bin) continue
    const point = binPoint(bin)
    while (nextGap < h.gaps.length && h.gaps[nextGap].to <= point.x + NEAR) drawGap(points, h.gaps[nextGap++], false)
    points.push(stepAtBorder(points, point, h))
  }
  const trailingGaps = nextGap < h.gaps.length
  for (; nextGap < h.gaps.length; nextGap++) drawGap(points, h.gaps[nextGap], nextGap === h.gaps.length - 1)

  const last = points.at(-1)
  if (!last) return points
  if (h.x > last.x + NEAR) {
    points.push({ x: h.x, speed: h.current, elapsedMs: last.elapsedMs, project: last.project })
  } else if (!trailingGaps) {
    points[points.length - 1] = { ...last, speed: h.current }
  }

  const first = points[0]
  if (first.x > 0 && first.x <= 0.01) points.unshift({ ...first, x: 0 })
  else if (first.x > 0.01 && first.speed > 0) points.unshift({ ...first, x: first.x - 1e-6, speed: 0, noReading: true })
  return points
}

// The first point with the largest speed, when that speed is above 0.
export function chartPeak(points: readonly ChartPoint[]): ChartPoint | null {
  let peak: ChartPoint | null = null
  for (const point of points) if (point.speed > (peak?.speed ?? 0)) peak = point
  return peak
}
