// The one shut-down flag, shown as a card (checking, scanning and review
// screens) or as a compact pill (footer bar, progress card).
import { Power } from 'lucide-react'
import { useId } from 'react'
import { Switch } from '../components/ui/switch'
import { Tip } from '../components/ui/tooltip'
import { cn } from '../lib/cn'

export const SHUTDOWN_LINE =
  'Only if every project syncs without errors and nothing is cancelled or skipped — with a 60 s countdown to cancel.'

export interface ShutdownSwitchProps {
  on: boolean
  onChange(on: boolean): void
  variant?: 'full' | 'compact'
  className?: string
}

export function ShutdownSwitch({ on, onChange, variant = 'compact', className }: ShutdownSwitchProps) {
  const id = useId()
  const lineId = `${id}-line`
  const icon = (
    <Power aria-hidden="true" className={cn('shrink-0', on ? 'text-tone-warning' : 'text-muted-foreground')} />
  )
  // While on: an amber border and tint.
  const frame = (shape: string) =>
    cn('border bg-card transition-colors', shape, on && 'border-tone-warning/50 bg-tone-warning-soft', className)
  if (variant === 'full') {
    return (
      <div
        data-slot="shutdown-switch"
        data-state={on ? 'on' : 'off'}
        className={frame('flex items-center gap-3 rounded-xl px-4 py-3 shadow-sm [&>svg]:size-5')}
      >
        {icon}
        <div className="min-w-0 flex-1">
          <label htmlFor={id} className="text-sm font-medium">
            Shut down after sync
          </label>
          <p id={lineId} className="text-xs text-muted-foreground">
            {SHUTDOWN_LINE}
          </p>
        </div>
        <Switch id={id} checked={on} onCheckedChange={onChange} aria-describedby={lineId} />
      </div>
    )
  }
  return (
    <Tip content={SHUTDOWN_LINE}>
      <div
        data-slot="shutdown-switch"
        data-state={on ? 'on' : 'off'}
        className={frame(
          'inline-flex h-8 shrink-0 items-center gap-1.5 rounded-full pr-1.5 pl-2.5 text-xs [&>svg]:size-3.5',
        )}
      >
        {icon}
        <label htmlFor={id} className="font-medium whitespace-nowrap">
          Shut down after
        </label>
        <Switch id={id} size="sm" checked={on} onCheckedChange={onChange} />
      </div>
    </Tip>
  )
}
