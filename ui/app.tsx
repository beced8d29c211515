// The window's frame: header, the current screen's body, the core's status
// line, tooltips and toasts.
//
// Exports (stable): App({ body?, headerActions?, onOpenSettings? }).
// Start-up code renders <App body={...}/>; without a body the start page
// shows.
import type { ReactNode } from 'react'
import { Toaster } from './components/ui/toaster'
import { TooltipProvider } from './components/ui/tooltip'
import { AppHeader } from './projects/app-header'
import { CoreStatus } from './projects/core-status'
import { StartPage } from './projects/start-page'

export interface AppProps {
  body?: ReactNode
  headerActions?: ReactNode
  onOpenSettings?: () => void
}

export function App({ body, headerActions, onOpenSettings }: AppProps) {
  return (
    <TooltipProvider>
      <div className="flex h-full min-h-0 flex-col">
        <AppHeader actions={headerActions} onOpenSettings={onOpenSettings} />
        <main id="main-body" className="min-h-0 flex-1 overflow-y-auto px-5 py-5">
          {body ?? <StartPage />}
        </main>
        <footer className="border-t px-5 py-2">
          <CoreStatus />
        </footer>
      </div>
      <Toaster />
    </TooltipProvider>
  )
}
