// The warnings a scan left (links, unreadable folders, names in several
// letter cases): a collapsible amber box, closed at first.
import { ChevronRight, TriangleAlert } from 'lucide-react'
import { useId, useState } from 'react'
import { cn } from '../lib/cn'
import { countWord } from '../lib/format'

export function ScanWarningsPanel({ warnings }: { warnings: readonly string[] }) {
  const [open, setOpen] = useState(false)
  const listId = useId()
  return (
    <div className="rounded-lg border border-tone-warning/40 bg-tone-warning-soft text-tone-warning" data-slot="scan-warnings">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={listId}
        onClick={() => setOpen((was) => !was)}
        className="flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-sm font-medium outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <ChevronRight aria-hidden="true" className={cn('size-4 shrink-0 transition-transform', open && 'rotate-90')} />
        <TriangleAlert aria-hidden="true" className="size-4 shrink-0" />
        {countWord(warnings.length, 'warning')} while scanning
      </button>
      {open && (
        <ul
          id={listId}
          tabIndex={0}
          aria-label="Scan warnings"
          className="max-h-40 space-y-0.5 overflow-y-auto border-t border-tone-warning/30 px-3 py-2 font-mono text-xs break-all outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          {warnings.map((warning, i) => (
            <li key={i}>{warning}</li>
          ))}
        </ul>
      )}
    </div>
  )
}
