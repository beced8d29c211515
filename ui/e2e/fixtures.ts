// Folders on disk for end-to-end tests, written from a table of relative
// path -> content: text, or a size in bytes for a sparse file that takes no
// time to make.
import { mkdirSync, truncateSync, writeFileSync } from 'node:fs'
import path from 'node:path'

export type FileTable = Record<string, string | number>

export const UNITY_VERSION_FILE = { 'ProjectSettings/ProjectVersion.txt': 'm_EditorVersion: 2022.3.10f1\n' }

export function writeFiles(root: string, files: FileTable): string {
  mkdirSync(root, { recursive: true })
  for (const [name, content] of Object.entries(files)) {
    const file = path.join(root, name)
    mkdirSync(path.dirname(file), { recursive: true })
    if (typeof content === 'string') writeFileSync(file, content)
    else {
      writeFileSync(file, '')
      truncateSync(file, content)
    }
  }
  return root
}

// A Unity project: Assets and ProjectSettings with its version file, and
// the given files.
export function unityProject(root: string, files: FileTable = {}): string {
  mkdirSync(path.join(root, 'Assets'), { recursive: true })
  return writeFiles(root, { ...UNITY_VERSION_FILE, ...files })
}
