// The window's frame: the header, the current screen's body (which
// scrolls), an optional bar under it, tooltips and toasts.
//
// Exports (stable): App({ body?, headerActions?, footer?, onOpenSettings?, bodyRef? }).
import type { ReactNode, Ref } from 'react'
import { Toaster } from './components/ui/toaster'
import { TooltipProvider } from './components/ui/tooltip'
import { AppHeader } from './projects/app-header'

export interface AppProps {
  body?: ReactNode
  headerActions?: ReactNode
  footer?: ReactNode
  onOpenSettings?: () => void
  bodyRef?: Ref<HTMLElement>
}

export function App({ body, headerActions, footer, onOpenSettings, bodyRef }: AppProps) {
  return (
    <TooltipProvider>
      <div className="flex h-full min-h-0 flex-col">
        <AppHeader actions={headerActions} onOpenSettings={onOpenSettings} />
        <main ref={bodyRef} id="main-body" className="relative min-h-0 flex-1 overflow-y-auto px-5 py-5">
          {body}
        </main>
        {footer}
      </div>
      <Toaster />
    </TooltipProvider>
  )
}
