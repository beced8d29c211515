// ui/lib/client: the interface's only way to the core.
//
// Every operation rejects with the command's error; errorText() turns any
// rejection into the line shown to the user.
export * from './commands'
export * from './errors'
export * from './events'
export * from './types'
export { CommandError } from '../bridge'
