// The words for the two safety checks the core makes while it scans: a plan
// that would delete most of a good target (the mass-deletion verdict) and
// assets whose ".meta" file is missing. No drawing here.
import type { MassDeletion, MetaCheck } from '../lib/client/types'
import { countWord, formatInteger } from '../lib/format'

export interface MassDeletionNotice {
  title: string
  reason: string
}

// "Assets", "Assets and Packages", "Assets, Packages and ProjectSettings".
function joinedNames(names: readonly string[]): string {
  const quoted = names.map((name) => `“${name}”`)
  if (quoted.length <= 1) return quoted.join('')
  return `${quoted.slice(0, -1).join(', ')} and ${quoted[quoted.length - 1]}`
}

function reasonSentence(verdict: MassDeletion): string {
  switch (verdict.reason) {
    case 'emptySource':
      return 'The source has no files in the sync scope. Is the source folder empty or not mounted?'
    case 'missingScopeFolder': {
      const folders = verdict.missingFolders.length === 1 ? 'folder' : 'folders'
      return `The source has no files in the ${joinedNames(verdict.missingFolders)} ${folders}. Is this the right source folder?`
    }
    default:
      return 'That is more than half of the target. Is this the right source folder?'
  }
}

// The red notice at the top of the project's review row: what would be
// lost, then why the core thinks it is a mistake.
export function massDeletionNotice(verdict: MassDeletion): MassDeletionNotice {
  return {
    title: `This sync would delete ${countWord(verdict.deleteFiles, 'file')} of the ${formatInteger(verdict.targetFiles)} in the target`,
    reason: reasonSentence(verdict),
  }
}

// The tick the deletion confirmation asks for before such a plan may run.
export function massDeletionTick(verdict: MassDeletion): string {
  return `I understand that ${countWord(verdict.deleteFiles, 'file')} will be deleted from the target`
}

export interface MetaCheckPanelText {
  heading: string
  counts: string[]
  // Each list with the paths the core sent and how many more it counted.
  lists: Array<{ label: string; paths: readonly string[]; more: number }>
}

// The amber panel for assets without their ".meta" file (and ".meta" files
// without their asset), or null when the check found nothing.
export function metaCheckPanel(check: MetaCheck | null | undefined): MetaCheckPanelText | null {
  if (!check || (check.assetsWithoutMeta <= 0 && check.metaWithoutAsset <= 0)) return null
  const counts: string[] = []
  const lists: MetaCheckPanelText['lists'] = []
  if (check.assetsWithoutMeta > 0) {
    const label = `${countWord(check.assetsWithoutMeta, 'asset')} without a .meta file`
    counts.push(label)
    lists.push({
      label,
      paths: check.assetsWithoutMetaPaths,
      more: check.assetsWithoutMeta - check.assetsWithoutMetaPaths.length,
    })
  }
  if (check.metaWithoutAsset > 0) {
    const label = `${countWord(check.metaWithoutAsset, '.meta file')} without an asset`
    counts.push(label)
    lists.push({
      label,
      paths: check.metaWithoutAssetPaths,
      more: check.metaWithoutAsset - check.metaWithoutAssetPaths.length,
    })
  }
  const heading =
    check.assetsWithoutMeta > 0
      ? 'Unity will give these assets new identities; references to them will break'
      : 'These .meta files have lost their assets; Unity will delete them'
  return { heading, counts, lists: lists.map((list) => ({ ...list, more: Math.max(0, list.more) })) }
}
