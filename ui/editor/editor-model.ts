// What the project editor shows besides the record itself: the note about
// its issues, the folders that can be added to the scope, which scope
// folders the source lacks, and the notices under the folder cards.
import type { ProjectInfo } from '../lib/client/types'
import { isUsableFolderName } from '../lib/folder-names'
import type { ProjectRecord, SyncScope } from '../lib/records'
import { type ProjectIssue, sharedTargets } from '../lib/project/project-checks'

export const ADD_FOLDER_NO_SOURCE = 'Choose an existing source folder first.'
export const ADD_FOLDER_NONE_LEFT = 'All available folders are already in the scope.'

// "{first issue}{more}. You can save it, but it can't be synced until fixed."
export function issueNote(issues: readonly ProjectIssue[]): string | null {
  if (issues.length === 0) return null
  const first = issues[0].code === 'targetNeedsAck' ? 'Confirm the target folder warning' : issues[0].message
  const more = issues.length > 1 ? ` (+${issues.length - 1} more)` : ''
  return `${first}${more}. You can save it, but it can't be synced until fixed.`
}

// The source's top-level folders that may join the scope, in the core's
// order: only names the scan accepts, so a folder named "Foo:Bar" on disk is
// never offered.
export function addableFolders(sourceInfo: ProjectInfo | null, scope: SyncScope): string[] | null {
  if (!sourceInfo?.exists) return null
  const inScope = new Set(scope.folders.map((folder) => folder.toLowerCase()))
  return sourceInfo.rootDirs.filter((name) => isUsableFolderName(name) && !inScope.has(name.toLowerCase()))
}

// A scope folder the source does not have: syncing deletes it in the target.
export function missingInSource(folder: string, sourceInfo: ProjectInfo | null): boolean {
  if (!sourceInfo?.exists) return false
  const key = folder.toLowerCase()
  return !sourceInfo.rootDirs.some((name) => name.toLowerCase() === key)
}

// The source's version when both folders report one and they differ.
export function differentUnityVersion(sourceInfo: ProjectInfo | null, targetInfo: ProjectInfo | null): string | null {
  const source = sourceInfo?.unityVersion ?? null
  const target = targetInfo?.unityVersion ?? null
  return source !== null && target !== null && source !== target ? source : null
}

// The working copy against the other saved projects.
export function editorSharedTarget(
  working: ProjectRecord,
  others: readonly ProjectRecord[],
  comparePathOf: (path: string) => string | undefined,
): string | null {
  if (working.target === null) return null
  const list = [working, ...others.filter((project) => project.id !== working.id)]
  return sharedTargets(list, comparePathOf).get(working.id) ?? null
}
