// The batch controller as the page runs it: the real client, the window's
// title, the page's live region and the one operation counter of the page.
import { announcePolitely } from '../lib/announcer'
import * as client from '../lib/client'
import { appWindow } from '../lib/shell'
import { type BatchController, type BatchControllerDeps, createBatchController } from '../batch/batch-controller'

// The document's title and the window's; a window that cannot take a title
// keeps its old one.
export function setWindowTitle(title: string): void {
  if (typeof document !== 'undefined') document.title = title
  appWindow.setTitle(title).catch(() => {})
}

export function createPageBatchController(deps: Omit<BatchControllerDeps, 'client' | 'setTitle'>): BatchController {
  return createBatchController({ client, setTitle: setWindowTitle, announce: announcePolitely, ...deps })
}
