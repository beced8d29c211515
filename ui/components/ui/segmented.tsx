// A choice of one among a few parts shown side by side (Radix toggle
// group). Choosing the part already chosen changes nothing.
import * as ToggleGroupPrimitive from '@radix-ui/react-toggle-group'
import type { LucideIcon } from 'lucide-react'
import { cn } from '../../lib/cn'

export interface SegmentedOption<T extends string> {
  value: T
  label: string
  icon?: LucideIcon
}

export interface SegmentedProps<T extends string> {
  value: T
  options: readonly SegmentedOption<T>[]
  onChange(value: T): void
  disabled?: boolean
  className?: string
  'aria-label'?: string
  'aria-labelledby'?: string
  'aria-describedby'?: string
}

export function Segmented<T extends string>({
  value,
  options,
  onChange,
  disabled,
  className,
  ...aria
}: SegmentedProps<T>) {
  return (
    <ToggleGroupPrimitive.Root
      type="single"
      value={value}
      disabled={disabled}
      onValueChange={(next) => {
        // An empty value means the chosen part was pressed again.
        if (next !== '' && next !== value) onChange(next as T)
      }}
      className={cn('inline-flex items-center gap-0.5 rounded-lg border bg-muted p-0.5', className)}
      {...aria}
    >
      {options.map(({ value: optionValue, label, icon: Icon }) => (
        <ToggleGroupPrimitive.Item
          key={optionValue}
          value={optionValue}
          className={cn(
            'inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-xs font-medium text-foreground/75 transition-colors',
            'outline-none focus-visible:ring-2 focus-visible:ring-ring hover:text-foreground',
            'data-[state=on]:bg-card data-[state=on]:text-foreground data-[state=on]:shadow-sm disabled:opacity-50',
          )}
        >
          {Icon && <Icon aria-hidden="true" className="size-3.5" />}
          {label}
        </ToggleGroupPrimitive.Item>
      ))}
    </ToggleGroupPrimitive.Root>
  )
}
