// The speed chart of the progress card: transfer speed over the batch's
// progress (0..100% of its work) as a smooth filled line, with its scale,
// project borders, the speed tag, the peak, a tooltip and keyboard
// navigation over the points. Drawn from the history without animation.
import { curveMonotoneX, line } from 'd3-shape'
import { type KeyboardEvent, type PointerEvent, useId, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { cn } from '../../lib/cn'
import { formatDurationMs, formatPercent, formatRate, NOT_AVAILABLE } from '../../lib/format'
import {
  LABEL_COLUMN,
  PLOT_HEIGHT,
  type SpeedScale,
  placePeakLabel,
  placeSpeedTag,
  placeTooltip,
  scaleLabels,
  speedScale,
  speedY,
} from './chart-geometry'
import { type ChartSelection, hoverSelection, keySelection, selectedIndex } from './chart-selection'
import {
  type ChartPoint,
  type SpeedHistory,
  averageSpeed,
  chartPeak,
  chartPoints,
  hasLiveReading,
} from '../../lib/speed-history'

export interface SpeedChartProps {
  history: SpeedHistory
  // The batch's overall progress, 0..1: where the front is drawn.
  front: number
  // The syncing projects' names, for a batch of several (tooltip).
  projectNames?: readonly string[]
  // No speed to show: nothing happened yet, deleting, or finalizing.
  idle: boolean
  // What assistive technology reads as the bar's value.
  valueText: string
  className?: string
}

const TOOLTIP_SIZE = { width: 184, height: 64 }
const TOOLTIP_SIZE_WITH_PROJECT = { width: 184, height: 82 }

function usePlotWidth() {
  const ref = useRef<HTMLDivElement>(null)
  const [width, setWidth] = useState(0)
  useLayoutEffect(() => {
    const element = ref.current
    if (!element) return
    setWidth(element.clientWidth)
    if (typeof ResizeObserver === 'undefined') return
    const observer = new ResizeObserver(() => setWidth(element.clientWidth))
    observer.observe(element)
    return () => observer.disconnect()
  }, [])
  return [ref, width] as const
}

// The line, and the same line closed down to the zero level for the fill:
// one curve computed per redraw, to a tenth of a pixel.
function curvePaths(points: readonly ChartPoint[], width: number, scale: SpeedScale) {
  const stroke =
    line<ChartPoint>()
      .x((p) => p.x * width)
      .y((p) => speedY(scale, p.speed))
      .curve(curveMonotoneX)
      .digits(1)(points) ?? ''
  const zero = speedY(scale, 0)
  const fill = `${stroke}L${points[points.length - 1].x * width},${zero}L${points[0].x * width},${zero}Z`
  return { stroke, fill }
}

export function SpeedChart({ history, front, projectNames, idle, valueText, className }: SpeedChartProps) {
  const [plotRef, width] = usePlotWidth()
  const gradientId = useId()
  const tooltipId = useId()
  const [selection, setSelection] = useState<ChartSelection | null>(null)
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null)
  const [announce, setAnnounce] = useState(false)

  const points = useMemo(() => chartPoints(history), [history])
  const scale = speedScale(history.axisMax)
  const labels = scaleLabels(history.axisMax)
  const frontFraction = Math.min(1, Math.max(0, Number.isFinite(front) ? front : 0))
  const frontX = frontFraction * width
  const hasPoints = points.length > 0
  const paths = useMemo(
    () => (hasPoints ? curvePaths(points, width, scale) : null),
    [points, width, scale.top, hasPoints],
  )
  const lastPoint = points.at(-1)

  const showTag = hasPoints && history.axisMax > 0 && !idle && hasLiveReading(history)
  const tag = showTag ? placeSpeedTag(width, PLOT_HEIGHT, frontX, speedY(scale, history.current)) : null
  const peak = placePeakLabel({
    peak: chartPeak(points),
    points,
    width,
    scale,
    average: averageSpeed(history),
    current: history.current,
    frontX,
    tagAtRight: tag?.at === 'right',
  })
  const peakSpeed = peak ? chartPeak(points)!.speed : 0

  const selected = selectedIndex(points, selection)
  const selectedPoint = selected === null ? null : points[selected]

  const onKeyDown = (event: KeyboardEvent) => {
    const next = keySelection(points, selection, event.key, event.shiftKey)
    if (next === undefined) return
    event.preventDefault()
    setSelection(next)
    setPointer(null)
    setAnnounce(next !== null)
  }
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!(width > 0)) return
    const box = event.currentTarget.getBoundingClientRect()
    const x = event.clientX - box.left
    setPointer({ x, y: event.clientY - box.top })
    setSelection((previous) => hoverSelection(points, x / width, previous))
    setAnnounce(false)
  }
  const clear = () => {
    setSelection(null)
    setPointer(null)
    setAnnounce(false)
  }

  const tooltip = selectedPoint ? (
    <PointTooltip
      id={tooltipId}
      point={selectedPoint}
      projectName={projectNames ? projectNames[selectedPoint.project] : undefined}
      withProject={projectNames !== undefined}
      position={placeTooltip(
        pointer?.x ?? selectedPoint.x * width,
        pointer?.y ?? speedY(scale, selectedPoint.speed),
        projectNames ? TOOLTIP_SIZE_WITH_PROJECT : TOOLTIP_SIZE,
        { width, height: PLOT_HEIGHT },
      )}
    />
  ) : null

  return (
    <div className={cn('flex', className)} data-slot="speed-chart">
      <div className="relative shrink-0" style={{ width: LABEL_COLUMN, height: PLOT_HEIGHT }} aria-hidden="true">
        {labels.map((label) => (
          <span
            key={label.speed}
            data-slot="scale-label"
            className="absolute right-2 -translate-y-1/2 text-[10px] leading-none whitespace-nowrap text-muted-foreground tabular-nums"
            style={{ top: speedY(scale, label.speed) }}
          >
            {label.text}
          </span>
        ))}
      </div>
      <div className="relative min-w-0 flex-1">
        <div
          ref={plotRef}
          role="progressbar"
          aria-label="Sync progress"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Number.parseInt(formatPercent(frontFraction), 10)}
          aria-valuetext={valueText}
          tabIndex={0}
          onKeyDown={onKeyDown}
          onBlur={clear}
          onPointerMove={onPointerMove}
          onPointerLeave={clear}
          className="relative overflow-visible rounded-md outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-card"
          style={{ height: PLOT_HEIGHT }}
        >
          <svg
            width={width}
            height={PLOT_HEIGHT}
            className="absolute inset-0 overflow-visible"
            aria-hidden="true"
            data-slot="chart-svg"
          >
            <defs>
              <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
                <stop offset="0%" stopColor="var(--speed)" stopOpacity={0.22} />
                <stop offset="100%" stopColor="var(--speed)" stopOpacity={0.03} />
              </linearGradient>
            </defs>
            <rect
              x={0}
              y={0}
              width={frontX}
              height={PLOT_HEIGHT}
              rx={6}
              fill="var(--speed)"
              fillOpacity={0.05}
              data-slot="done-tint"
            />
            <rect
              x={frontX}
              y={0}
              width={Math.max(0, width - frontX)}
              height={PLOT_HEIGHT}
              rx={6}
              fill="var(--muted)"
              fillOpacity={0.7}
            />
            {hasPoints &&
              labels.map((label) => (
                <line
                  key={label.speed}
                  x1={0}
                  x2={width}
                  y1={speedY(scale, label.speed)}
                  y2={speedY(scale, label.speed)}
                  stroke="var(--border)"
                  strokeDasharray={label.speed === 0 ? undefined : '3 4'}
                  data-slot="grid-line"
                />
              ))}
            {history.boundaries.map((b) => (
              <line
                key={b}
                x1={b * width}
                x2={b * width}
                y1={0}
                y2={PLOT_HEIGHT}
                stroke="var(--muted-foreground)"
                strokeOpacity={0.45}
                strokeDasharray="2 3"
                data-slot="project-boundary"
              />
            ))}
            {paths && (
              <>
                <path d={paths.fill} fill={`url(#${gradientId})`} data-slot="speed-fill" />
                <path
                  d={paths.stroke}
                  fill="none"
                  stroke="var(--speed)"
                  strokeWidth={2}
                  strokeLinejoin="round"
                  strokeLinecap="round"
                  data-slot="speed-line"
                />
              </>
            )}
            {hasPoints && frontX > 0 && (
              <line
                x1={frontX}
                x2={frontX}
                y1={0}
                y2={PLOT_HEIGHT}
                stroke="var(--speed)"
                strokeOpacity={0.5}
                data-slot="front-line"
              />
            )}
            {tag && (
              <line
                x1={0}
                x2={width}
                y1={tag.lineY}
                y2={tag.lineY}
                stroke="var(--speed)"
                strokeOpacity={0.45}
                strokeDasharray="4 3"
                data-slot="speed-tag-line"
              />
            )}
            {peak && (
              <g data-slot="peak">
                <circle
                  cx={peak.dotX}
                  cy={peak.dotY}
                  r={3.5}
                  fill="var(--speed)"
                  stroke="var(--card)"
                  strokeWidth={1.5}
                />
                <text
                  x={peak.dotX}
                  y={peak.textBottom}
                  textAnchor={peak.align}
                  className="fill-muted-foreground text-[10px] font-medium"
                  stroke="var(--card)"
                  strokeWidth={3}
                  strokeLinejoin="round"
                  paintOrder="stroke"
                >
                  Peak {formatRate(peakSpeed)}
                </text>
              </g>
            )}
            {selectedPoint && (
              <line
                x1={selectedPoint.x * width}
                x2={selectedPoint.x * width}
                y1={0}
                y2={PLOT_HEIGHT}
                stroke="var(--foreground)"
                strokeOpacity={0.35}
                data-slot="hover-cursor"
              />
            )}
          </svg>
          {!hasPoints && <Preparing />}
          {lastPoint && <CurrentDot x={lastPoint.x * width} y={speedY(scale, lastPoint.speed)} pulsing={!idle} />}
          {tag && <SpeedTag placement={tag} rate={history.current} plotWidth={width} />}
        </div>
        {tooltip}
        <span className="sr-only" aria-live="polite">
          {announce && selectedPoint ? pointSummary(selectedPoint, projectNames) : ''}
        </span>
      </div>
    </div>
  )
}

function pointSpeed(point: ChartPoint): string {
  return point.noReading ? NOT_AVAILABLE : formatRate(point.speed)
}

export function pointSummary(point: ChartPoint, projectNames?: readonly string[]): string {
  const parts = [
    `${formatPercent(point.x)} done`,
    `Speed ${pointSpeed(point)}`,
    `Elapsed ${formatDurationMs(point.elapsedMs)}`,
  ]
  const name = projectNames?.[point.project]
  if (name !== undefined) parts.push(`Project ${name}`)
  return parts.join(', ')
}

function PointTooltip({
  id,
  point,
  projectName,
  withProject,
  position,
}: {
  id: string
  point: ChartPoint
  projectName: string | undefined
  withProject: boolean
  position: { left: number; top: number }
}) {
  const row = (label: string, value: string) => (
    <div className="flex justify-between gap-3">
      <dt className="text-muted-foreground">{label}</dt>
      <dd className="min-w-0 truncate font-medium tabular-nums">{value}</dd>
    </div>
  )
  return (
    <div
      id={id}
      data-slot="chart-tooltip"
      className="pointer-events-none absolute z-10 rounded-md border bg-popover px-2.5 py-1.5 text-xs text-popover-foreground shadow-md"
      style={{ left: position.left, top: position.top, width: TOOLTIP_SIZE.width }}
    >
      <div className="mb-1 font-semibold">{formatPercent(point.x)} done</div>
      <dl className="space-y-0.5">
        {row('Speed', pointSpeed(point))}
        {row('Elapsed', formatDurationMs(point.elapsedMs))}
        {withProject && row('Project', projectName ?? NOT_AVAILABLE)}
      </dl>
    </div>
  )
}

function Preparing() {
  return (
    <div className="absolute inset-0 flex items-center justify-center overflow-hidden rounded-md" data-slot="preparing">
      <div className="absolute inset-0 bg-linear-to-r from-transparent via-speed/10 to-transparent motion-safe:animate-[vellamir-shimmer_1.8s_ease-in-out_infinite]" />
      <span className="relative text-xs text-muted-foreground">Preparing…</span>
    </div>
  )
}

function CurrentDot({ x, y, pulsing }: { x: number; y: number; pulsing: boolean }) {
  return (
    <span
      data-slot="current-dot"
      className="pointer-events-none absolute size-2.5 -translate-x-1/2 -translate-y-1/2"
      style={{ left: x, top: y }}
    >
      {pulsing && (
        <span data-slot="current-ring" className="absolute inset-0 rounded-full bg-speed/50 motion-safe:animate-ping" />
      )}
      <span className="absolute inset-0 rounded-full border-2 border-card bg-speed" />
    </span>
  )
}

function SpeedTag({
  placement,
  rate,
  plotWidth,
}: {
  placement: ReturnType<typeof placeSpeedTag>
  rate: number
  plotWidth: number
}) {
  const style =
    placement.at === 'right'
      ? { right: 0, top: placement.centerY, transform: 'translateY(-50%)' }
      : {
          right: plotWidth - placement.right,
          ...(placement.bottom !== null ? { bottom: PLOT_HEIGHT - placement.bottom } : { top: placement.top ?? 0 }),
        }
  return (
    <span
      data-slot="speed-tag"
      data-at={placement.at}
      className="pointer-events-none absolute rounded-full border border-speed/40 bg-card px-2 py-0.5 text-[11px] font-medium whitespace-nowrap text-speed tabular-nums shadow-sm"
      style={style}
    >
      Speed {formatRate(rate)}
    </span>
  )
}
