// Tooltips (Radix). <Tip content=...> wraps one focusable or hoverable
// element; it brings its own provider so it works anywhere. <Tip lazy>
// waits for the pointer before it makes anything.
import * as TooltipPrimitive from '@radix-ui/react-tooltip'
import { Slot } from '@radix-ui/react-slot'
import { type ComponentProps, type ReactNode, useState } from 'react'
import { cn } from '../../lib/cn'

export const TooltipProvider = ({ delayDuration = 300, ...props }: ComponentProps<typeof TooltipPrimitive.Provider>) => (
  <TooltipPrimitive.Provider delayDuration={delayDuration} {...props} />
)

export function TooltipContent({ className, sideOffset = 6, children, ...props }: ComponentProps<typeof TooltipPrimitive.Content>) {
  return (
    <TooltipPrimitive.Portal>
      <TooltipPrimitive.Content
        sideOffset={sideOffset}
        className={cn(
          'z-50 rounded-md border bg-popover px-2.5 py-1.5 text-xs text-popover-foreground shadow-md',
          'max-w-[min(512px,90vw)]',
          className,
        )}
        {...props}
      >
        {children}
      </TooltipPrimitive.Content>
    </TooltipPrimitive.Portal>
  )
}

export interface TipProps {
  content: ReactNode
  children: ReactNode
  side?: 'top' | 'right' | 'bottom' | 'left'
  className?: string
  // For elements repeated by the hundred that take no keyboard focus (rows
  // of a long list): the tooltip is made when the pointer first enters.
  lazy?: boolean
}

export function Tip({ content, children, side, className, lazy = false }: TipProps) {
  const [armed, setArmed] = useState(!lazy)
  if (content === null || content === undefined || content === '') return <>{children}</>
  if (!armed) return <Slot onPointerEnter={() => setArmed(true)}>{children}</Slot>
  return (
    <TooltipProvider>
      <TooltipPrimitive.Root>
        <TooltipPrimitive.Trigger asChild>{children}</TooltipPrimitive.Trigger>
        <TooltipContent side={side} className={className}>
          {content}
        </TooltipContent>
      </TooltipPrimitive.Root>
    </TooltipProvider>
  )
}
