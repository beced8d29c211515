// The silent update check shortly after start: 4 s after the project list
// has loaded, once per run. When it finds an update while the settings
// dialog is closed, the user is told with a toast.
import type { UpdateController } from './update-controller'

export const AUTOMATIC_CHECK_DELAY_MS = 4000
export const UPDATE_TOAST_DESCRIPTION = "See what's new and install it from Settings."
export const UPDATE_TOAST_DURATION_MS = 30_000

export function updateToastTitle(version: string): string {
  return `Update ${version} available`
}

export interface AutomaticCheckDeps {
  controller: Pick<UpdateController, 'check'>
  isDialogOpen(): boolean
  // Shows the toast for `version`.
  announce(version: string): void
  delayMs?: number
}

export interface AutomaticUpdateCheck {
  // Starts the countdown unless the check already ran; the returned
  // function stops a countdown that has not ended yet.
  schedule(): () => void
}

export function createAutomaticUpdateCheck(deps: AutomaticCheckDeps): AutomaticUpdateCheck {
  let ran = false
  async function run(): Promise<void> {
    const state = await deps.controller.check(true)
    if (state.status === 'available' && !deps.isDialogOpen()) deps.announce(state.update.version)
  }
  return {
    schedule() {
      if (ran) return () => {}
      const timer = setTimeout(() => {
        ran = true
        void run()
      }, deps.delayMs ?? AUTOMATIC_CHECK_DELAY_MS)
      return () => clearTimeout(timer)
    },
  }
}
