// A row of labelled numbers (the report's totals, a project's details).
import { cn } from '../lib/cn'

export interface FigureEntry {
  label: string
  value: string
}

// Columns that fill every row: 4 (the usual 4 and 8), else 3 or 5.
function columnsFor(count: number): string {
  if (count % 4 === 0) return 'sm:grid-cols-4'
  if (count % 3 === 0) return 'sm:grid-cols-3'
  if (count % 5 === 0) return 'sm:grid-cols-5'
  return 'sm:grid-cols-4'
}

export function FigureGrid({ figures, className }: { figures: FigureEntry[]; className?: string }) {
  return (
    <dl className={cn('grid grid-cols-2 gap-3', columnsFor(figures.length), className)} data-slot="figure-grid">
      {figures.map((figure) => (
        <div key={figure.label} className="min-w-0 rounded-lg border bg-card px-3 py-2">
          <dt className="truncate text-xs text-muted-foreground">{figure.label}</dt>
          <dd className="truncate text-base font-semibold tabular-nums">{figure.value}</dd>
        </div>
      ))}
    </dl>
  )
}
