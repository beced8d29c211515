// The page's one undo controller: the real client and the page's operation
// counter (shared with scans and syncs, so ids never repeat).
import * as client from '../lib/client'
import { pageOperationCounter } from '../batch/batch-controller'
import { type UndoController, createUndoController } from '../undo'

let controller: UndoController | null = null

export function pageUndoController(): UndoController {
  controller ??= createUndoController({ client, nextOpId: () => pageOperationCounter.next() })
  return controller
}
