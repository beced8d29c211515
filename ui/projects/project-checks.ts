// The checks every project goes through before it may be synced: whether
// its folders are chosen and usable, whether source and target lie inside
// each other, whether its scope mirrors anything, and which projects share
// a target. The projects screen, the editor and the batch all use these, so
// a project is judged the same way everywhere.
//
// Exports (stable):
//   ProjectIssueCode, ProjectIssue, projectIssues(project, sourceInfo?, targetInfo?)
//   pathCompareKey(path), pathsOverlap(a, b)
//   sharedTargets(projects, comparePathOf), sharedTargetMessage(name)
import type { ProjectInfo } from '../lib/client/types'
import { displayName, isScopeEmpty, type ProjectRecord } from '../lib/records'

export type ProjectIssueCode =
  | 'noSource'
  | 'sourceMissing'
  | 'sourceNotUnity'
  | 'noTarget'
  | 'targetNeedsAck'
  | 'overlap'
  | 'scopeEmpty'

export interface ProjectIssue {
  code: ProjectIssueCode
  field: 'source' | 'target' | 'folders' | 'scope'
  message: string
}

// In the order the issues are listed.
export const PROJECT_ISSUES: Readonly<Record<ProjectIssueCode, ProjectIssue>> = Object.freeze({
  noSource: { code: 'noSource', field: 'source', message: 'No source folder chosen' },
  sourceMissing: { code: 'sourceMissing', field: 'source', message: 'Source folder not found' },
  sourceNotUnity: { code: 'sourceNotUnity', field: 'source', message: 'Source is not a Unity project' },
  noTarget: { code: 'noTarget', field: 'target', message: 'No target folder chosen' },
  targetNeedsAck: {
    code: 'targetNeedsAck',
    field: 'target',
    message: "Target isn't empty and isn't a Unity project — confirm it in the project editor",
  },
  overlap: {
    code: 'overlap',
    field: 'folders',
    message: 'Source and target are the same folder or inside each other',
  },
  scopeEmpty: { code: 'scopeEmpty', field: 'scope', message: 'The sync scope is empty' },
})

// ---- Path overlap ----------------------------------------------------------

const DRIVE_PATH = /^[A-Za-z]:[\\/]/
const NETWORK_PATH = /^\\\\/

// Windows paths (a drive letter or a network share) ignore letter case;
// POSIX paths do not. The root of a POSIX tree keeps its "/" so that it
// still contains everything below it.
export function pathCompareKey(path: string): string {
  const slashed = path.replace(/\\/g, '/')
  let key = slashed.replace(/\/+$/, '')
  if (key === '' && slashed !== '') key = '/'
  return DRIVE_PATH.test(path) || NETWORK_PATH.test(path) ? key.toLowerCase() : key
}

function keyContains(outer: string, inner: string): boolean {
  const prefix = outer.endsWith('/') ? outer : `${outer}/`
  return inner.startsWith(prefix)
}

// The same folder, or one inside the other.
export function pathsOverlap(a: string, b: string): boolean {
  const left = pathCompareKey(a)
  const right = pathCompareKey(b)
  if (left === '' || right === '') return false
  return left === right || keyContains(left, right) || keyContains(right, left)
}

// Raw paths, or the core's compare paths when both folders have one.
function foldersOverlap(a: string, b: string, compareA: string | undefined, compareB: string | undefined): boolean {
  if (pathsOverlap(a, b)) return true
  return Boolean(compareA) && Boolean(compareB) && pathsOverlap(compareA!, compareB!)
}

// ---- Issues ----------------------------------------------------------------

// An inspection that is not known yet raises nothing that depends on it.
export function projectIssues(
  project: ProjectRecord,
  sourceInfo?: ProjectInfo | null,
  targetInfo?: ProjectInfo | null,
): ProjectIssue[] {
  const codes: ProjectIssueCode[] = []
  if (project.source === null) codes.push('noSource')
  else if (sourceInfo) {
    if (!sourceInfo.exists) codes.push('sourceMissing')
    else if (!sourceInfo.isUnityProject) codes.push('sourceNotUnity')
  }
  if (project.target === null) codes.push('noTarget')
  else if (targetInfo && targetNeedsAck(targetInfo) && !project.targetAck) codes.push('targetNeedsAck')
  if (
    project.source !== null &&
    project.target !== null &&
    foldersOverlap(project.source, project.target, sourceInfo?.comparePath, targetInfo?.comparePath)
  ) {
    codes.push('overlap')
  }
  if (isScopeEmpty(project.scope)) codes.push('scopeEmpty')
  return codes.map((code) => ({ ...PROJECT_ISSUES[code] }))
}

// A target that holds something other than a Unity project: mirroring into
// it deletes what the source lacks, so the user has to confirm it.
export function targetNeedsAck(info: ProjectInfo): boolean {
  return info.exists && !info.isEmpty && !info.isUnityProject
}

// ---- Shared targets --------------------------------------------------------

export function sharedTargetMessage(otherName: string): string {
  return `Its target is also used by “${otherName}” — they can't run in the same batch`
}

// Project id -> the message naming the first other project (in list order)
// whose target is the same folder or lies inside or around this one.
export function sharedTargets(
  projects: ProjectRecord[],
  comparePathOf: (path: string) => string | undefined,
): Map<string, string> {
  const shared = new Map<string, string>()
  const withTarget = projects.filter((project) => project.target !== null)
  for (const project of withTarget) {
    const target = project.target!
    const compare = comparePathOf(target)
    const other = withTarget.find(
      (candidate) =>
        candidate !== project &&
        candidate.id !== project.id &&
        foldersOverlap(target, candidate.target!, compare, comparePathOf(candidate.target!)),
    )
    if (other) shared.set(project.id, sharedTargetMessage(displayName(other)))
  }
  return shared
}
