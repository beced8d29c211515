// The update controller's client over the shell's updater: the check
// function (time-out, what an offer means, failures worded for the user)
// and download, install and release by the offer's handle.
import { app, pageTransport, updater, type UpdateOffer } from '../lib/shell'
import {
  type CheckOutcome,
  type UpdateClient,
  type UpdateInfo,
  UPDATE_MESSAGES,
  updateFailureMessage,
} from './update-controller'

export const CHECK_TIMEOUT_MS = 15_000
export const DOWNLOAD_TIMEOUT_MS = 600_000
export const NOT_INSTALLED_MESSAGE = 'Updates can only be checked in the installed app.'

// Release notes with uniform line breaks and no outer blanks; none when empty.
function cleanNotes(notes: unknown): string | null {
  if (typeof notes !== 'string') return null
  const text = notes.replace(/\r\n?/g, '\n').trim()
  return text === '' ? null : text
}

function readableDate(date: unknown): string | null {
  return typeof date === 'string' && !Number.isNaN(Date.parse(date)) ? date : null
}

// An offer as the interface shows it, or null when it is not an offer.
export function updateInfoFromOffer(offer: unknown): UpdateInfo | null {
  if (typeof offer !== 'object' || offer === null) return null
  const { version, currentVersion, notes, date } = offer as Partial<Record<keyof UpdateOffer, unknown>>
  if (typeof version !== 'string') return null
  const shown = version.trim().replace(/^v/i, '')
  if (shown === '') return null
  return {
    currentVersion: typeof currentVersion === 'string' && currentVersion !== '' ? currentVersion : null,
    version: shown,
    notes: cleanNotes(notes),
    date: readableDate(date),
  }
}

export interface ShellUpdateClientDeps {
  updater: Pick<typeof updater, 'check' | 'download' | 'install' | 'release'>
  appVersion(): Promise<string>
  // False when the page runs without the shell (a plain browser).
  inShell(): boolean
}

const pageDeps: ShellUpdateClientDeps = { updater, appVersion: app.version, inShell: () => pageTransport() !== null }

export function createShellUpdateClient(deps: ShellUpdateClientDeps = pageDeps): UpdateClient<number> {
  async function check(): Promise<CheckOutcome<number>> {
    if (!deps.inShell()) return { status: 'error', message: NOT_INSTALLED_MESSAGE }
    let offer: UpdateOffer | null
    try {
      offer = await deps.updater.check({ timeoutMs: CHECK_TIMEOUT_MS })
    } catch (error) {
      console.warn('Update check failed:', error)
      return { status: 'error', message: updateFailureMessage(error, 'check') }
    }
    if (offer === null) {
      const currentVersion = await deps.appVersion().then(
        (version) => (typeof version === 'string' && version !== '' ? version : null),
        () => null,
      )
      return { status: 'up-to-date', currentVersion }
    }
    const update = updateInfoFromOffer(offer)
    if (update === null || typeof offer.rid !== 'number') {
      console.warn('Update check failed:', 'the shell offered an update without a version or handle', offer)
      return { status: 'error', message: UPDATE_MESSAGES.invalidAnswer }
    }
    return { status: 'available', update, handle: offer.rid }
  }

  return {
    check,
    download: (rid, onEvent) => deps.updater.download(rid, onEvent, { timeoutMs: DOWNLOAD_TIMEOUT_MS }),
    install: (rid) => deps.updater.install(rid),
    release: (rid) => deps.updater.release(rid),
  }
}
