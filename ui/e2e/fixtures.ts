// Folders on disk for end-to-end tests, written from a table of relative
// path -> content: text, or a size in bytes for a sparse file that takes no
// time to make.
import { existsSync, mkdirSync, truncateSync, utimesSync, writeFileSync } from 'node:fs'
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

// A folder moved in the source: the table's files below `from` in the
// target and below `to` in the source, each pair (and the Unity version
// file of both) at one time, as a move leaves them.
export function movedFolder(source: string, target: string, files: FileTable, from: string, to: string): void {
  const below = (dir: string) =>
    Object.fromEntries(Object.entries(files).map(([name, content]) => [`${dir}/${name}`, content]))
  writeFiles(source, below(to))
  writeFiles(target, below(from))
  const when = new Date('2026-11-02T10:00:00Z')
  const version = Object.keys(UNITY_VERSION_FILE)[0]
  for (const [root, dir] of [
    [source, to],
    [target, from],
  ]) {
    for (const name of Object.keys(files)) utimesSync(path.join(root, dir, name), when, when)
    if (existsSync(path.join(root, version))) utimesSync(path.join(root, version), when, when)
  }
}
