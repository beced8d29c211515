// The page's entry point: the start-up module owns the start (theme,
// settings, project list) and renders the app into the root element.
import './styles.css'
import { startApp } from './app/app-startup'
import { installTestHooks } from './lib/client/test-hooks'

installTestHooks()
startApp(document.getElementById('root')!)
