// A plan's scan warnings in a collapsible amber box: "{n warning} while
// scanning", opened to a scrolling list, one warning per line. The review
// and the report both show it.
import { ChevronRight, TriangleAlert } from 'lucide-react'
import { useId, useState } from 'react'
import { cn } from '../lib/cn'
import { countWord } from '../lib/format'

export function WarningsPanel({ warnings, className }: { warnings: readonly string[]; className?: string }) {
  const [open, setOpen] = useState(false)
  const listId = useId()
  if (warnings.length === 0) return null
  return (
    <div
      data-slot="warnings-panel"
      className={cn('rounded-lg border border-tone-warning/40 bg-tone-warning-soft text-tone-warning', className)}
    >
      <button
        type="button"
        aria-expanded={open}
        aria-controls={listId}
        onClick={() => setOpen((was) => !was)}
        className="flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-xs font-medium outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <TriangleAlert aria-hidden="true" className="size-3.5 shrink-0" />
        <span className="flex-1">{countWord(warnings.length, 'warning')} while scanning</span>
        <ChevronRight
          aria-hidden="true"
          className={cn('size-3.5 shrink-0 transition-transform', open && 'rotate-90')}
        />
      </button>
      {open && (
        <ul
          id={listId}
          tabIndex={0}
          aria-label="Scan warnings"
          className="max-h-48 overflow-y-auto border-t border-tone-warning/30 px-3 py-2 font-mono text-xs break-all outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          {warnings.map((warning, index) => (
            <li key={index} className="py-0.5">
              {warning}
            </li>
          ))}
        </ul>
      )}
    </div>
  )
}
