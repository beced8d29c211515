// Which chart point the tooltip shows. A selection remembers a position
// and its project rather than an index, because the points are rebuilt on
// every progress event; `follow` keeps it on the latest point as new ones
// arrive.
import type { ChartPoint } from '../../lib/speed-history'

export interface ChartSelection {
  x: number
  project: number
  follow: boolean
}

// The point nearest to position x; of two equally near, the one of
// `project` wins, else the first.
export function nearestPointIndex(points: readonly ChartPoint[], x: number, project?: number): number {
  let best = -1
  let bestDistance = Number.POSITIVE_INFINITY
  points.forEach((point, i) => {
    const distance = Math.abs(point.x - x)
    const closer = distance < bestDistance
    const tieWon =
      distance === bestDistance &&
      project !== undefined &&
      point.project === project &&
      points[best].project !== project
    if (closer || tieWon) {
      best = i
      bestDistance = distance
    }
  })
  return best
}

export function selectedIndex(points: readonly ChartPoint[], selection: ChartSelection | null): number | null {
  if (!selection || points.length === 0) return null
  if (selection.follow) return points.length - 1
  return nearestPointIndex(points, selection.x, selection.project)
}

function select(points: readonly ChartPoint[], index: number): ChartSelection {
  const i = Math.min(points.length - 1, Math.max(0, index))
  return { x: points[i].x, project: points[i].project, follow: i === points.length - 1 }
}

export function hoverSelection(
  points: readonly ChartPoint[],
  x: number,
  previous: ChartSelection | null,
): ChartSelection | null {
  if (points.length === 0) return null
  const i = nearestPointIndex(points, x, previous?.project)
  return { x: points[i].x, project: points[i].project, follow: false }
}

const FEW = 1
const MANY = 10

// The selection after a key press, or undefined when the key is not the
// chart's (so the page keeps its default).
export function keySelection(
  points: readonly ChartPoint[],
  selection: ChartSelection | null,
  key: string,
  shift: boolean,
): ChartSelection | null | undefined {
  if (key === 'Escape') return selection === null ? undefined : null
  if (points.length === 0) return undefined
  const last = points.length - 1
  switch (key) {
    case 'Home':
      return select(points, 0)
    case 'End':
      return select(points, last)
    case 'ArrowLeft':
    case 'ArrowRight': {
      const current = selectedIndex(points, selection)
      if (current === null) return select(points, key === 'ArrowLeft' && shift ? last - (MANY - 1) : last)
      const step = (shift ? MANY : FEW) * (key === 'ArrowLeft' ? -1 : 1)
      return select(points, current + step)
    }
    default:
      return undefined
  }
}
