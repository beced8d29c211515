// A bar under the window's scrolling body for a screen's own actions, so
// they stay in view however long the screen grows. The window's frame
// gives the place (ScreenFooterSlot); a screen drawn without it (a
// component test) gets the bar in line.
import { createContext, type ReactNode, useContext } from 'react'
import { createPortal } from 'react-dom'

export const ScreenFooterSlot = createContext<HTMLElement | null>(null)

export function ScreenFooter({ label, children }: { label: string; children: ReactNode }) {
  const slot = useContext(ScreenFooterSlot)
  const bar = (
    <div role="region" aria-label={label} data-slot="screen-footer" className="border-t bg-card/80 px-5 py-3">
      <div className="mx-auto flex max-w-5xl flex-wrap items-center gap-2">{children}</div>
    </div>
  )
  return slot ? createPortal(bar, slot) : bar
}
