// Operations on project records. Each returns a new record and never
// changes its argument.
import { newId } from '../ids'
import {
  type ProjectRecord,
  type SyncScope,
  displayName,
  folderName,
  normalizeScope,
  repairFolderPath,
  scopesEqual,
} from '../records'

function copyScope(scope: SyncScope): SyncScope {
  return { includeRootFiles: scope.includeRootFiles, folders: [...scope.folders] }
}

export function newProject(defaultScope: SyncScope, makeId: () => string = newId): ProjectRecord {
  return {
    id: makeId(),
    name: '',
    source: null,
    target: null,
    scope: copyScope(defaultScope),
    targetAck: false,
    lastRun: null,
  }
}

// "{name} (copy)", else "{name} (copy k)" for the smallest k from 2 that no
// project's displayed name takes, letter case ignored.
export function duplicateName(name: string, projects: readonly ProjectRecord[]): string {
  const taken = new Set(projects.map((project) => displayName(project).trim().toLowerCase()))
  const first = `${name} (copy)`
  if (!taken.has(first.toLowerCase())) return first
  for (let k = 2; ; k++) {
    const candidate = `${name} (copy ${k})`
    if (!taken.has(candidate.toLowerCase())) return candidate
  }
}

// Same source and scope, no target: two projects must not mirror into the
// same folder, so the user picks a new one.
export function duplicateProject(
  project: ProjectRecord,
  projects: readonly ProjectRecord[],
  makeId: () => string = newId,
): ProjectRecord {
  return {
    id: makeId(),
    name: duplicateName(displayName(project), projects),
    source: project.source,
    target: null,
    scope: copyScope(project.scope),
    targetAck: false,
    lastRun: null,
  }
}

function sourceFolderName(source: string | null): string {
  return source === null ? '' : folderName(source)
}

// The name follows the source while it is blank or still the old source's
// folder name; a name the user typed stays.
export function setSource(project: ProjectRecord, path: string | null): ProjectRecord {
  const source = repairFolderPath(path)
  const name = project.name.trim()
  const follows = name === '' || name === sourceFolderName(project.source)
  return { ...project, source, name: follows ? sourceFolderName(source) : project.name }
}

// The confirmation was given for one folder; another folder needs its own.
export function setTarget(project: ProjectRecord, path: string | null): ProjectRecord {
  const target = repairFolderPath(path)
  return { ...project, target, targetAck: project.targetAck && target === project.target }
}

export function swapFolders(project: ProjectRecord): ProjectRecord {
  const swapped = setSource(project, project.target)
  return { ...swapped, target: project.source, targetAck: false }
}

// Whether the working copy differs from the record it was opened on; scopes
// compare in normalised form, so undoing every edit counts as unchanged.
export function projectChanged(original: ProjectRecord, working: ProjectRecord): boolean {
  return (
    original.name !== working.name ||
    original.source !== working.source ||
    original.target !== working.target ||
    original.targetAck !== working.targetAck ||
    (original.keep !== false) !== (working.keep !== false) ||
    !scopesEqual(normalizeScope(original.scope), normalizeScope(working.scope))
  )
}

// Keeping on is the record without `keep`, as records made before the
// setting existed read.
export function setKeep(project: ProjectRecord, on: boolean): ProjectRecord {
  const { keep: _old, ...rest } = project
  return on ? rest : { ...rest, keep: false }
}

// What the editor stores: the name trimmed (blank takes the source's folder
// name) and the scope normalised.
export function projectForSave(project: ProjectRecord): ProjectRecord {
  const name = project.name.trim()
  return {
    ...project,
    name: name !== '' ? name : sourceFolderName(project.source),
    scope: normalizeScope(project.scope),
  }
}

// A saved record replaces the one with its id; a new one goes right after
// `afterId` when that project is still there, else at the end.
export function replaceOrInsertProject(
  projects: readonly ProjectRecord[],
  record: ProjectRecord,
  afterId: string | null = null,
): ProjectRecord[] {
  const existing = projects.findIndex((project) => project.id === record.id)
  if (existing >= 0) return projects.map((project, i) => (i === existing ? record : project))
  const after = afterId === null ? -1 : projects.findIndex((project) => project.id === afterId)
  if (after < 0) return [...projects, record]
  return [...projects.slice(0, after + 1), record, ...projects.slice(after + 1)]
}
