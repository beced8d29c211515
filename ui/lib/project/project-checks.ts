// The checks every project goes through before it may be synced: whether
// its folders are chosen and usable, whether source and target lie inside
// each other, whether its scope mirrors anything, and which projects share
// a target. The projects screen, the editor and the batch all use these, so
// a project is judged the same way everywhere.
import type { ProjectInfo } from '../client/types'
import { displayName, isScopeEmpty, type ProjectRecord } from '../records'

export type ProjectIssueCode =
  'noSource' | 'sourceMissing' | 'sourceNotUnity' | 'noTarget' | 'targetNeedsAck' | 'overlap' | 'scopeEmpty'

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

function keysOverlap(left: string, right: string): boolean {
  if (left === '' || right === '') return false
  return left === right || keyContains(left, right) || keyContains(right, left)
}

// The same folder, or one inside the other.
export function pathsOverlap(a: string, b: string): boolean {
  return keysOverlap(pathCompareKey(a), pathCompareKey(b))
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

// For each key, the smallest other index whose key is the same folder or
// lies inside or around it (-1 for none). Sorted keys keep this near
// n log n: a list may hold hundreds of projects and is checked on every
// inspection result.
export function firstOverlapping(keys: readonly string[]): number[] {
  const byKey = new Map<string, number[]>()
  keys.forEach((key, i) => {
    if (key === '') return
    const list = byKey.get(key)
    if (list) list.push(i)
    else byKey.set(key, [i])
  })
  const sorted = [...byKey.keys()].sort()
  const firstOf = (key: string, except: number) => byKey.get(key)?.find((i) => i !== except) ?? -1
  const earliest = (a: number, b: number) => (a < 0 ? b : b < 0 ? a : Math.min(a, b))

  return keys.map((key, i) => {
    if (key === '') return -1
    let best = firstOf(key, i)
    // Folders around it: every prefix that ends before a "/", and the root.
    if (key.startsWith('/') && key !== '/') best = earliest(best, firstOf('/', i))
    for (let cut = key.indexOf('/', 1); cut > 0; cut = key.indexOf('/', cut + 1)) {
      best = earliest(best, firstOf(key.slice(0, cut), i))
    }
    // Folders inside it: the sorted run of keys that start with "key/".
    const below = key.endsWith('/') ? key : `${key}/`
    let lo = 0
    let hi = sorted.length
    while (lo < hi) {
      const mid = (lo + hi) >> 1
      if (sorted[mid] < below) lo = mid + 1
      else hi = mid
    }
    for (let k = lo; k < sorted.length && sorted[k].startsWith(below); k++) best = earliest(best, firstOf(sorted[k], i))
    return best
  })
}

// Project id -> the message naming the first other project (in list order)
// whose target is the same folder or lies inside or around this one.
export function sharedTargets(
  projects: ProjectRecord[],
  comparePathOf: (path: string) => string | undefined,
): Map<string, string> {
  const withTarget = projects.filter((project) => project.target !== null)
  const raw = firstOverlapping(withTarget.map((project) => pathCompareKey(project.target!)))
  const compared = firstOverlapping(
    withTarget.map((project) => {
      const compare = comparePathOf(project.target!)
      return compare ? pathCompareKey(compare) : ''
    }),
  )
  const shared = new Map<string, string>()
  withTarget.forEach((project, i) => {
    const other = raw[i] < 0 ? compared[i] : compared[i] < 0 ? raw[i] : Math.min(raw[i], compared[i])
    if (other >= 0) shared.set(project.id, sharedTargetMessage(displayName(withTarget[other])))
  })
  return shared
}
