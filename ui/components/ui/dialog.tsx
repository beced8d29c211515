// A modal dialog (Radix): focus stays inside, Escape and a click outside
// close it, and the focus returns to what opened it (or to `returnFocusTo`
// when that is gone).
import * as DialogPrimitive from '@radix-ui/react-dialog'
import type { ComponentProps } from 'react'
import { forwardRef } from 'react'
import { cn } from '../../lib/cn'
import { useReturnFocus } from './use-return-focus'

export const Dialog = DialogPrimitive.Root
export const DialogTitle = DialogPrimitive.Title
export const DialogDescription = DialogPrimitive.Description
export const DialogClose = DialogPrimitive.Close

export interface DialogContentProps extends ComponentProps<typeof DialogPrimitive.Content> {
  returnFocusTo?: () => HTMLElement | null
}

export const DialogContent = forwardRef<HTMLDivElement, DialogContentProps>(function DialogContent(
  { className, children, returnFocusTo, ...props },
  ref,
) {
  const focus = useReturnFocus(returnFocusTo)
  return (
    <DialogPrimitive.Portal>
      <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/40" />
      <DialogPrimitive.Content
        ref={ref}
        className={cn(
          'fixed top-1/2 left-1/2 z-50 -translate-x-1/2 -translate-y-1/2 rounded-xl border bg-card text-card-foreground shadow-xl outline-none',
          className,
        )}
        onCloseAutoFocus={focus.onCloseAutoFocus}
        {...props}
      >
        {focus.marker}
        {children}
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  )
})
