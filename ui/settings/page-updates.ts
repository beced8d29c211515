// The page's one update controller, over the shell's update client; the
// settings file is written out before an update is installed.
import { appServices } from '../lib/startup'
import { createShellUpdateClient } from './update-client'
import { type UpdateController, createUpdateController } from './update-controller'

let controller: UpdateController | null = null

export function pageUpdateController(): UpdateController {
  controller ??= createUpdateController({
    client: createShellUpdateClient(),
    flushSettings: () => appServices().persistence.flushSettingsFile(),
  })
  return controller
}
