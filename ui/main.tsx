// The page's entry point.
//
// When the start-up module (app-startup.tsx: theme, settings, project list)
// is present it owns the start and renders <App/> itself through
// startApp(rootElement); otherwise the frame renders with its start page.
import './styles.css'
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import { App } from './app'
import { installTestHooks } from './lib/client/test-hooks'

interface StartupModule {
  startApp?: (root: HTMLElement) => void
}

const startup = Object.values(import.meta.glob<StartupModule>('./app-startup.tsx', { eager: true }))[0]

installTestHooks()

const root = document.getElementById('root')!
if (startup?.startApp) {
  startup.startApp(root)
} else {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  )
}
