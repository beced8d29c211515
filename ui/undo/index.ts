// ui/undo: undo of a sync and the texts of keeping. Other folders use only
// what this index exports.
export {
  type Availability,
  type UndoClient,
  type UndoController,
  type UndoFinished,
  type UndoTarget,
  createUndoController,
} from './undo-model'
export { UndoDialog } from './undo-dialog'
export { UndoMenuItem } from './undo-menu-item'
export * as undoTexts from './undo-texts'
export {
  type KeptSpaceModel,
  type KeptSpaceProject,
  type KeptSpaceRow,
  type KeptSpaceState,
  createKeptSpace,
} from './kept-space'
