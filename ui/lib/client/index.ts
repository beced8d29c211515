// ui/lib/client: the interface's only way to the core.
//
// Exports (stable; other modules build on them):
//   inspectProject(path)                         -> ProjectInfo
//   defaultScope()                               -> SyncScope
//   scan({source, target, scope, opId, threads}) -> PlanSummary
//   runSync({planId, opId, threads})             -> SyncResult
//   threadInfo()                                 -> ThreadInfo
//   discardPlans(planIds), cancelOperation(opId), shutdownSystem() -> void
//   prepareSettings()                            -> string | null (moved-aside copy)
//   backupSettings()                             -> string (backup copy)
//   subscribeBackendEvents({onScanProgress, onSyncProgress}) -> unsubscribe
//   errorText(error), isCancellation(error)
//   CommandError (rejection carrying the core's sentence)
//   the record types of types.ts
// Every operation rejects with the command's error; errorText() turns any
// rejection into the line shown to the user.
export * from './commands'
export * from './errors'
export * from './events'
export * from './types'
export { CommandError } from '../bridge'
