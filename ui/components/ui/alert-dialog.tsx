// A confirmation that must be answered (Radix alert dialog): focus stays
// inside, Escape cancels, the cancel button has focus first, and closing
// gives the focus back to what opened it (or to `returnFocusTo` when that
// is gone). `children` go between the description and the buttons (a
// list, ticks to give).
import * as AlertPrimitive from '@radix-ui/react-alert-dialog'
import type { ReactNode } from 'react'
import { cn } from '../../lib/cn'
import { Button } from './button'
import { useReturnFocus } from './use-return-focus'

export interface ConfirmDialogProps {
  open: boolean
  onOpenChange(open: boolean): void
  title: ReactNode
  description: ReactNode
  cancelLabel?: string
  confirmLabel: string
  destructive?: boolean
  confirmDisabled?: boolean
  wide?: boolean
  onConfirm(): void
  returnFocusTo?: () => HTMLElement | null
  children?: ReactNode
}

export function ConfirmDialog({
  open,
  onOpenChange,
  title,
  description,
  cancelLabel = 'Cancel',
  confirmLabel,
  destructive = false,
  confirmDisabled = false,
  wide = false,
  onConfirm,
  returnFocusTo,
  children,
}: ConfirmDialogProps) {
  const focus = useReturnFocus(returnFocusTo)
  return (
    <AlertPrimitive.Root open={open} onOpenChange={onOpenChange}>
      <AlertPrimitive.Portal>
        <AlertPrimitive.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <AlertPrimitive.Content
          className={cn(
            'fixed top-1/2 left-1/2 z-50 grid w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 gap-4 rounded-xl border bg-card p-5 text-card-foreground shadow-xl',
            wide ? 'max-w-lg' : 'max-w-md',
          )}
          onCloseAutoFocus={focus.onCloseAutoFocus}
        >
          {focus.marker}
          <div className="grid gap-1.5">
            <AlertPrimitive.Title className="text-base font-semibold break-words">{title}</AlertPrimitive.Title>
            <AlertPrimitive.Description className="text-sm text-muted-foreground">
              {description}
            </AlertPrimitive.Description>
          </div>
          {children}
          <div className="flex justify-end gap-2">
            <AlertPrimitive.Cancel asChild>
              <Button variant="outline">{cancelLabel}</Button>
            </AlertPrimitive.Cancel>
            <AlertPrimitive.Action asChild>
              <Button variant={destructive ? 'destructive' : 'default'} disabled={confirmDisabled} onClick={onConfirm}>
                {confirmLabel}
              </Button>
            </AlertPrimitive.Action>
          </div>
        </AlertPrimitive.Content>
      </AlertPrimitive.Portal>
    </AlertPrimitive.Root>
  )
}
