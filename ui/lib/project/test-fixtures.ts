// Records for the projects screen's tests.
import type { ProjectInfo } from '../client/types'
import type { ProjectRecord, SyncScope } from '../records'

export const DEFAULT_SCOPE: SyncScope = { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] }

export function project(fields: Partial<ProjectRecord> = {}): ProjectRecord {
  return {
    id: 'p1',
    name: 'Game',
    source: '/work/Game',
    target: '/backup/Game',
    scope: { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] },
    targetAck: false,
    lastRun: null,
    ...fields,
  }
}

export const unityInfo = (path: string, unityVersion: string | null = '2022.3.10f1'): ProjectInfo => ({
  path,
  exists: true,
  isEmpty: false,
  isUnityProject: true,
  unityVersion,
  rootDirs: ['Assets', 'Library', 'Packages', 'ProjectSettings'],
  comparePath: path.toLowerCase(),
})

export const emptyInfo = (path: string): ProjectInfo => ({
  path,
  exists: true,
  isEmpty: true,
  isUnityProject: false,
  unityVersion: null,
  rootDirs: [],
  comparePath: path.toLowerCase(),
})

export const plainInfo = (path: string, rootDirs: string[] = ['Docs']): ProjectInfo => ({
  path,
  exists: true,
  isEmpty: false,
  isUnityProject: false,
  unityVersion: null,
  rootDirs,
  comparePath: path.toLowerCase(),
})

export const missingInfo = (path: string): ProjectInfo => ({
  path,
  exists: false,
  isEmpty: false,
  isUnityProject: false,
  unityVersion: null,
  rootDirs: [],
  comparePath: path.toLowerCase(),
})
