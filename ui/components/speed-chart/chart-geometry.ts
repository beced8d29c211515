// Where things go on the speed chart: the vertical scale and its labels,
// the speed tag, the peak label and the tooltip. Plain functions of the
// plot's size and the history, so the rules are tested without drawing.
import { formatNumber } from '../../lib/format'
import type { ChartPoint } from '../../lib/speed-history'

export const PLOT_HEIGHT = 140
export const LABEL_COLUMN = 56
// A speed of 0 sits this far above the plot's bottom edge, so the line at
// rest stays visible.
const ZERO_LIFT = 3
const MIB = 1_048_576

export interface SpeedScale {
  top: number
  bottom: number
  height: number
}

export function speedScale(axisMax: number, height = PLOT_HEIGHT): SpeedScale {
  const top = axisMax > 0 ? axisMax : MIB
  const bottom = height > ZERO_LIFT ? -(top * ZERO_LIFT) / (height - ZERO_LIFT) : 0
  return { top, bottom, height }
}

// Share of the plot's height at which a speed is drawn, 0 at the bottom.
export function speedFraction(scale: SpeedScale, speed: number): number {
  const fraction = (speed - scale.bottom) / (scale.top - scale.bottom)
  return Number.isFinite(fraction) ? Math.min(1, Math.max(0, fraction)) : 0
}

// Pixels from the plot's top edge.
export function speedY(scale: SpeedScale, speed: number): number {
  return scale.height * (1 - speedFraction(scale, speed))
}

const SCALE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'] as const

export interface ScaleLabel {
  speed: number
  text: string
}

// "0", half the top and the top, in the unit in which the top is below 1000.
export function scaleLabels(axisMax: number): ScaleLabel[] {
  if (!(axisMax > 0)) return []
  let unit = 0
  while (axisMax / 1024 ** unit >= 1000 && unit < SCALE_UNITS.length - 1) unit += 1
  const text = (speed: number) =>
    speed === 0 ? '0' : `${formatNumber(speed / 1024 ** unit, 1)} ${SCALE_UNITS[unit]}/s`
  return [0, axisMax / 2, axisMax].map((speed) => ({ speed, text: text(speed) }))
}

// ---- The speed tag -------------------------------------------------------

// Room right of the front for the tag at the plot's right edge.
const TAG_ROOM = 150
const TAG_EDGE_MARGIN = 10
const TAG_FRONT_GAP = 8
const TAG_LINE_GAP = 10
// The tag goes above its line when the line lies at least this far down.
const TAG_ABOVE_MIN = 34

export type SpeedTagPlacement =
  // Right-aligned at the plot's right edge, vertically centred on `centerY`.
  | { at: 'right'; lineY: number; centerY: number }
  // Right edge at `right`, with its bottom at `bottom` or its top at `top`.
  | { at: 'front'; lineY: number; right: number; top: number | null; bottom: number | null }

export function placeSpeedTag(width: number, height: number, frontX: number, lineY: number): SpeedTagPlacement {
  if (width - frontX > TAG_ROOM) {
    const centerY = Math.min(height - TAG_EDGE_MARGIN, Math.max(TAG_EDGE_MARGIN, lineY))
    return { at: 'right', lineY, centerY }
  }
  const right = frontX - TAG_FRONT_GAP
  return lineY >= TAG_ABOVE_MIN
    ? { at: 'front', lineY, right, bottom: lineY - TAG_LINE_GAP, top: null }
    : { at: 'front', lineY, right, top: lineY + TAG_LINE_GAP, bottom: null }
}

// ---- The peak label ------------------------------------------------------

const PLATEAU_SHARE = 0.15
const PLATEAU_LEVEL = 0.97
const PEAK_OVER_AVERAGE = 1.25
const PEAK_OVER_CURRENT = 1.08
const PEAK_EDGE_ROOM = 150
const PEAK_FRONT_ROOM_TAG_RIGHT = 64
const PEAK_FRONT_ROOM = 176
const PEAK_TEXT_HEIGHT = 11
const PEAK_DOT_GAP = 8
const PEAK_ABOVE_PLOT = 4
const PEAK_LEFT_ALIGN = 52

export interface PeakInputs {
  peak: ChartPoint | null
  points: readonly ChartPoint[]
  width: number
  scale: SpeedScale
  average: number | null
  current: number
  frontX: number
  tagAtRight: boolean
}

export interface PeakPlacement {
  dotX: number
  dotY: number
  // Baseline of the text, from the plot's top edge (negative: above the plot).
  textBottom: number
  align: 'start' | 'middle'
}

// A plateau is a run that stays near its top: no single peak to point at.
export function isPlateau(points: readonly ChartPoint[], peakSpeed: number): boolean {
  const near = points.filter((p) => p.speed >= peakSpeed * PLATEAU_LEVEL).length
  return near > points.length * PLATEAU_SHARE
}

export function placePeakLabel(input: PeakInputs): PeakPlacement | null {
  const { peak, points, width, scale, average, current, frontX, tagAtRight } = input
  if (!peak || !(width > 0) || average === null) return null
  if (isPlateau(points, peak.speed)) return null
  if (!(peak.speed > PEAK_OVER_AVERAGE * average && peak.speed > PEAK_OVER_CURRENT * current)) return null
  const dotX = peak.x * width
  if (!(width - dotX > PEAK_EDGE_ROOM)) return null
  if (!(frontX - dotX > (tagAtRight ? PEAK_FRONT_ROOM_TAG_RIGHT : PEAK_FRONT_ROOM))) return null
  const dotY = speedY(scale, peak.speed)
  const textBottom = dotY - PEAK_DOT_GAP - PEAK_TEXT_HEIGHT >= 0 ? dotY - PEAK_DOT_GAP : -PEAK_ABOVE_PLOT
  return { dotX, dotY, textBottom, align: dotX < PEAK_LEFT_ALIGN ? 'start' : 'middle' }
}

// ---- The tooltip ---------------------------------------------------------

export const TOOLTIP_OFFSET = 14

// 14 px right of and below the anchor; to the left or above when it would
// leave the plot on that side.
export function placeTooltip(
  anchorX: number,
  anchorY: number,
  size: { width: number; height: number },
  plot: { width: number; height: number },
): { left: number; top: number } {
  let left = anchorX + TOOLTIP_OFFSET
  if (left + size.width > plot.width && anchorX - TOOLTIP_OFFSET - size.width >= 0) {
    left = anchorX - TOOLTIP_OFFSET - size.width
  }
  let top = anchorY + TOOLTIP_OFFSET
  if (top + size.height > plot.height) top = anchorY - TOOLTIP_OFFSET - size.height
  return { left, top }
}
