// The checks before a batch scans anything: every distinct folder of the
// chosen projects is inspected afresh, then each project is skipped when a
// folder could not be inspected, when it has a project issue, or when its
// target collides with another's in the batch; a project whose source
// another project of the batch writes to gets a warning.
import { type ProjectIssue, pathsOverlap, projectIssues } from '../lib/project/project-checks'
import { errorText } from '../lib/client/errors'
import type { ProjectInfo } from '../lib/client/types'
import { type ProjectRecord, displayName } from '../lib/records'
import { runLimited } from '../lib/run-limited'
import { type BatchItem, type CrossProjectWarning, newBatchItem } from './batch-state'

// At most this many inspections run at once.
export const INSPECTION_LIMIT = 4

export type Inspection = { info: ProjectInfo; error?: undefined } | { info?: undefined; error: string }

export function targetConflictMessage(otherName: string): string {
  return `Its target overlaps the target of “${otherName}” in this batch — run them separately`
}

export function sourceChangedMessage(otherName: string): string {
  return `Its source is changed by “${otherName}” in this batch; its scan was taken before that — rescan afterwards`
}

export function folderPaths(projects: readonly ProjectRecord[]): string[] {
  const paths = new Set<string>()
  for (const project of projects) {
    for (const path of [project.source, project.target]) if (path) paths.add(path)
  }
  return [...paths]
}

// Every distinct non-empty folder of the projects, inspected once.
export async function inspectFolders(
  projects: readonly ProjectRecord[],
  inspect: (path: string) => Promise<ProjectInfo>,
): Promise<Map<string, Inspection>> {
  const paths = folderPaths(projects)
  const settled = await runLimited(paths, INSPECTION_LIMIT, inspect)
  const inspections = new Map<string, Inspection>()
  paths.forEach((path, index) => {
    const result = settled[index]
    inspections.set(path, result.status === 'fulfilled' ? { info: result.value } : { error: errorText(result.reason) })
  })
  return inspections
}

interface Checked {
  project: ProjectRecord
  name: string
  skipReason: string | null
  sourceKey: string
  targetKey: string
  warnings: CrossProjectWarning[]
}

function ownSkipReason(project: ProjectRecord, source?: Inspection, target?: Inspection): string | null {
  if (source?.error !== undefined) return `Couldn't inspect the source folder: ${source.error}`
  if (target?.error !== undefined) return `Couldn't inspect the target folder: ${target.error}`
  const issues: ProjectIssue[] = projectIssues(project, source?.info, target?.info)
  return issues.length > 0 ? issues[0].message : null
}

// The core's resolved path where it gave one, else the path as chosen.
function compareKey(path: string | null, inspection?: Inspection): string {
  if (!path) return ''
  return inspection?.info?.comparePath || path
}

// One item per project, in the order given (the list's order).
export function checkedItems(
  projects: readonly ProjectRecord[],
  inspections: ReadonlyMap<string, Inspection>,
): BatchItem[] {
  const checked: Checked[] = projects.map((project) => {
    const source = project.source ? inspections.get(project.source) : undefined
    const target = project.target ? inspections.get(project.target) : undefined
    return {
      project,
      name: displayName(project),
      skipReason: ownSkipReason(project, source, target),
      sourceKey: compareKey(project.source, source),
      targetKey: compareKey(project.target, target),
      warnings: [],
    }
  })

  // Two projects writing into the same tree cannot both be mirrored: both go.
  const candidates = checked.filter((entry) => entry.skipReason === null)
  const conflicts = new Map<Checked, string>()
  for (const entry of candidates) {
    const other = candidates.find((o) => o !== entry && pathsOverlap(entry.targetKey, o.targetKey))
    if (other) conflicts.set(entry, targetConflictMessage(other.name))
  }
  for (const [entry, reason] of conflicts) entry.skipReason = reason

  // A source that another project's sync changes is scanned before it changes.
  const left = checked.filter((entry) => entry.skipReason === null)
  for (const first of left) {
    for (const second of left) {
      if (first !== second && pathsOverlap(first.sourceKey, second.targetKey)) {
        first.warnings.push({ byId: second.project.id, message: sourceChangedMessage(second.name) })
      }
    }
  }

  return checked.map((entry) => ({
    ...newBatchItem({
      projectId: entry.project.id,
      name: entry.name,
      source: entry.project.source ?? '',
      target: entry.project.target ?? '',
      scope: { includeRootFiles: entry.project.scope.includeRootFiles, folders: [...entry.project.scope.folders] },
    }),
    skipReason: entry.skipReason,
    warnings: entry.warnings,
    scan: entry.skipReason !== null ? 'skipped' : 'pending',
  }))
}
