// The page's one update controller, over the shell's update client (the
// settings file is written out before an update is installed), and the
// silent check after start with its toast.
import { toast } from 'sonner'
import { appServices } from '../lib/startup'
import {
  type AutomaticUpdateCheck,
  UPDATE_TOAST_DESCRIPTION,
  UPDATE_TOAST_DURATION_MS,
  createAutomaticUpdateCheck,
  updateToastTitle,
} from './automatic-check'
import { createShellUpdateClient } from './update-client'
import { type UpdateController, createUpdateController } from './update-controller'

let controller: UpdateController | null = null
let automatic: AutomaticUpdateCheck | null = null
let dialogOpen = false

export function pageUpdateController(): UpdateController {
  controller ??= createUpdateController({
    client: createShellUpdateClient(),
    flushSettings: () => appServices().persistence.flushSettingsFile(),
  })
  return controller
}

// The settings dialog tells whether it is open: an update found while it
// is open needs no toast.
export function setSettingsDialogOpen(open: boolean): void {
  dialogOpen = open
}

// Call once the project list has loaded; the check runs 4 s later, once
// per run. `openAbout` opens the settings dialog on "About".
export function schedulePageUpdateCheck(openAbout: () => void): () => void {
  automatic ??= createAutomaticUpdateCheck({
    controller: pageUpdateController(),
    isDialogOpen: () => dialogOpen,
    announce: (version) =>
      toast.info(updateToastTitle(version), {
        description: UPDATE_TOAST_DESCRIPTION,
        duration: UPDATE_TOAST_DURATION_MS,
        action: { label: 'View', onClick: openAbout },
      }),
  })
  return automatic.schedule()
}
