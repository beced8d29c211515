// Which names may be scope folders. This is the core's rule, kept here so
// that the interface never offers or saves a scope folder the scan then
// refuses; both test suites read one table of names and their verdicts
// (contracts/scope-folder-names.json).

// Folders that Unity, an IDE or version control regenerate: never synced.
export const NEVER_SYNCED_FOLDERS: readonly string[] = ['Library', 'Temp', 'Logs', 'obj', '.git', '.vs', '.utmp']

// The first of the core's checks a name fails, in their order.
export type FolderNameProblem =
  | 'empty' // empty, or only white space
  | 'outerSpaces' // white space at either end
  | 'onlyFullStops' // ".", ".." and so on
  | 'pathCharacter' // one of " * / : < > ? \ | or a control character
  | 'neverSynced'
  | 'tildeOrTrailing' // a "~" anywhere, or a trailing full stop or space
  | 'keepFolder' // where syncs keep what they replace or delete

// The Unicode White_Space property, which the core trims by (String.trim
// differs: it takes U+FEFF and leaves U+0085).
function isWhiteSpace(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d)
  switch (c) {
    case 0x85:
    case 0xa0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
      return true
    default:
      return c >= 0x2000 && c <= 0x200a
  }
}

const PATH_CHARACTERS = new Set([...'"*/:<>?\\|'].map((c) => c.codePointAt(0)!))

function isPathCharacter(c: number): boolean {
  return c < 32 || (c >= 127 && c <= 159) || PATH_CHARACTERS.has(c)
}

// Only ASCII letters fold, as in the core (String.toLowerCase folds all).
function asciiLower(text: string): string {
  return text.replace(/[A-Z]/g, (c) => c.toLowerCase())
}

// Where syncs keep what they replace or delete, at the target's root.
export const KEEP_FOLDER = '.vellamir'

const neverSyncedKeys = new Set(NEVER_SYNCED_FOLDERS.map(asciiLower))

export function folderNameProblem(name: string): FolderNameProblem | null {
  const codes = Array.from(name, (c) => c.codePointAt(0)!)
  let start = 0
  let end = codes.length
  while (start < end && isWhiteSpace(codes[start])) start++
  while (end > start && isWhiteSpace(codes[end - 1])) end--
  if (start === end) return 'empty'
  if (start !== 0 || end !== codes.length) return 'outerSpaces'
  if (/^\.+$/.test(name)) return 'onlyFullStops'
  if (codes.some(isPathCharacter)) return 'pathCharacter'
  if (neverSyncedKeys.has(asciiLower(name))) return 'neverSynced'
  if (asciiLower(name) === KEEP_FOLDER) return 'keepFolder'
  if (name.includes('~') || name.endsWith('.') || name.endsWith(' ')) return 'tildeOrTrailing'
  return null
}

export function isUsableFolderName(name: string): boolean {
  return folderNameProblem(name) === null
}
