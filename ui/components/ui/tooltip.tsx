// Tooltips (Radix). <Tip content=...> wraps one focusable or hoverable
// element; it brings its own provider so it works anywhere. <Tip lazy>
// waits for the pointer (or the keyboard focus) before it makes anything.
import * as TooltipPrimitive from '@radix-ui/react-tooltip'
import { Slot } from '@radix-ui/react-slot'
import { type ComponentProps, type ReactNode, useRef, useState } from 'react'
import { cn } from '../../lib/cn'

export const TooltipProvider = ({
  delayDuration = 300,
  ...props
}: ComponentProps<typeof TooltipPrimitive.Provider>) => (
  <TooltipPrimitive.Provider delayDuration={delayDuration} {...props} />
)

export function TooltipContent({
  className,
  sideOffset = 6,
  children,
  ...props
}: ComponentProps<typeof TooltipPrimitive.Content>) {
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
  // For elements repeated by the hundred (rows of a long list): the
  // tooltip is made when the pointer first enters, or when the element
  // first takes the keyboard focus (it then opens at once). Arming puts a
  // new element in the old one's place, so not for buttons: a click that
  // starts as the pointer arrives could be lost.
  lazy?: boolean
}

export function Tip({ content, children, side, className, lazy = false }: TipProps) {
  const [armed, setArmed] = useState(!lazy)
  // Arming makes a new element in the old one's place: one that was armed by
  // the keyboard takes the focus back (and so shows its tooltip).
  const refocus = useRef(false)
  if (content === null || content === undefined || content === '') return <>{children}</>
  if (!armed) {
    const arm = (byFocus: boolean) => {
      refocus.current = byFocus
      setArmed(true)
    }
    return (
      <Slot onPointerEnter={() => arm(false)} onFocus={() => arm(true)}>
        {children}
      </Slot>
    )
  }
  const takeFocus = (element: HTMLElement | null) => {
    if (!element || !refocus.current) return
    refocus.current = false
    element.focus()
  }
  return (
    <TooltipProvider>
      <TooltipPrimitive.Root>
        <TooltipPrimitive.Trigger asChild ref={takeFocus}>
          {children}
        </TooltipPrimitive.Trigger>
        <TooltipContent side={side} className={className}>
          {content}
        </TooltipContent>
      </TooltipPrimitive.Root>
    </TooltipProvider>
  )
}
