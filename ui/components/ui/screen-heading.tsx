// A screen's heading: the main screen moves the focus to it when the screen
// appears, and a dialog whose opener is gone gives the focus back to it.
import type { ComponentProps } from 'react'
import { cn } from '../../lib/cn'

export function ScreenHeading({ className, ...props }: ComponentProps<'h2'>) {
  return <h2 tabIndex={-1} data-screen-heading="" className={cn('outline-none', className)} {...props} />
}
