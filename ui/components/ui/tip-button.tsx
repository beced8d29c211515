// A button with a tooltip that stays reachable while the button is
// unavailable: it is marked aria-disabled instead of disabled, so it keeps
// its place in the Tab order and its tooltip can say why.
import { forwardRef, type MouseEvent, type ReactNode } from 'react'
import { cn } from '../../lib/cn'
import { Button, type ButtonProps } from './button'
import { Tip } from './tooltip'

export interface TipButtonProps extends ButtonProps {
  tip: ReactNode
  tipSide?: 'top' | 'right' | 'bottom' | 'left'
}

export const TipButton = forwardRef<HTMLButtonElement, TipButtonProps>(function TipButton(
  { tip, tipSide, disabled, onClick, className, ...props },
  ref,
) {
  const click = (event: MouseEvent<HTMLButtonElement>) => {
    if (disabled) event.preventDefault()
    else onClick?.(event)
  }
  return (
    <Tip content={tip} side={tipSide}>
      <Button
        ref={ref}
        aria-disabled={disabled || undefined}
        onClick={click}
        className={cn(disabled && 'cursor-not-allowed opacity-50 hover:bg-[unset]', className)}
        {...props}
      />
    </Tip>
  )
})
