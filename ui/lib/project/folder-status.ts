// The badge that tells what a project's source or target folder is, from
// its path and what the inspection cache knows about it.
import type { Tone } from '../vocabulary'
import type { InspectionEntry } from './inspection-cache'

export type FolderRole = 'source' | 'target'

export interface FolderStatus {
  label: string
  tone: Tone
  // An inspection runs and nothing is known yet: the badge spins.
  checking: boolean
}

export const UNCONFIRMED_TARGET_LABEL = 'Not Unity — unconfirmed'

const status = (label: string, tone: Tone, checking = false): FolderStatus => ({ label, tone, checking })

// Before the cache has an entry, the folder counts as being inspected.
// `unconfirmed`: the target still needs the user's confirmation.
export function folderStatus(
  role: FolderRole,
  path: string | null,
  entry: InspectionEntry | undefined,
  options: { unconfirmed?: boolean } = {},
): FolderStatus {
  if (path === null || path === '') return status('Not selected', 'muted')
  const info = entry?.info ?? null
  if (info === null) {
    return !entry || entry.loading ? status('Checking…', 'muted', true) : status("Couldn't inspect", 'destructive')
  }
  if (!info.exists) return role === 'target' ? status('Will be created', 'info') : status('Not found', 'destructive')
  if (info.isUnityProject) {
    return status(info.unityVersion ? `Unity ${info.unityVersion}` : 'Unity project', 'success')
  }
  if (info.isEmpty) return status('Empty folder', role === 'target' ? 'info' : 'destructive')
  if (role === 'target' && options.unconfirmed) return status(UNCONFIRMED_TARGET_LABEL, 'warning')
  return status('Not a Unity project', 'warning')
}
