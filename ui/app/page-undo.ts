// The page's one undo controller: the real client, the page's operation
// counter (shared with scans and syncs, so ids never repeat), and what the
// main screen does when an undo has finished.
import * as client from '../lib/client'
import { pageOperationCounter } from '../batch/batch-controller'
import { type UndoController, type UndoFinished, createUndoController } from '../undo'

const finishedHandlers = new Set<(finished: UndoFinished) => void>()
let controller: UndoController | null = null

export function pageUndoController(): UndoController {
  controller ??= createUndoController({
    client,
    nextOpId: () => pageOperationCounter.next(),
    onFinished: (finished) => {
      for (const handler of finishedHandlers) handler(finished)
    },
  })
  return controller
}

export function onUndoFinished(handler: (finished: UndoFinished) => void): () => void {
  finishedHandlers.add(handler)
  return () => {
    finishedHandlers.delete(handler)
  }
}
