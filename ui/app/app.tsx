// The window's frame: the header, the current screen's body (which
// scrolls), the bar under it (the projects' footer, or a screen's own
// through ScreenFooter), tooltips and toasts.
import { type ReactNode, type Ref, useState } from 'react'
import { ScreenFooterSlot } from '../components/ui/screen-footer'
import { Toaster } from '../components/ui/toaster'
import { TooltipProvider } from '../components/ui/tooltip'
import { AppHeader } from './app-header'

export interface AppProps {
  body?: ReactNode
  headerActions?: ReactNode
  footer?: ReactNode
  onOpenSettings?: () => void
  bodyRef?: Ref<HTMLElement>
}

export function App({ body, headerActions, footer, onOpenSettings, bodyRef }: AppProps) {
  const [footerSlot, setFooterSlot] = useState<HTMLElement | null>(null)
  return (
    <TooltipProvider>
      <div className="flex h-full min-h-0 flex-col">
        <AppHeader actions={headerActions} onOpenSettings={onOpenSettings} />
        <ScreenFooterSlot.Provider value={footerSlot}>
          <main ref={bodyRef} id="main-body" className="relative min-h-0 flex-1 overflow-y-auto px-5 py-5">
            {body}
          </main>
        </ScreenFooterSlot.Provider>
        <div ref={setFooterSlot} className="contents" />
        {footer}
      </div>
      <Toaster />
    </TooltipProvider>
  )
}
