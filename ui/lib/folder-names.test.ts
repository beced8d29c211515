import { describe, expect, it } from 'vitest'
import { type FolderNameProblem, folderNameProblem } from './folder-names'
import { normalizeScope } from './records'
import { readContract } from './testing/contracts'

interface Row {
  name: string
  verdict: 'accepted' | FolderNameProblem
}

// The core's tests read the same table: a name is kept here exactly when
// the scan accepts it.
const { cases } = readContract<{ cases: Row[] }>('scope-folder-names.json')

describe('scope folder names of the shared table', () => {
  it('has cases', () => {
    expect(cases.length).toBeGreaterThan(0)
  })

  it.each(cases)('$name: $verdict', ({ name, verdict }) => {
    expect(folderNameProblem(name)).toBe(verdict === 'accepted' ? null : verdict)
    // Normalisation trims first; whatever it keeps, the core accepts.
    const kept = normalizeScope({ includeRootFiles: true, folders: [name] }).folders
    for (const folder of kept) expect(folderNameProblem(folder)).toBeNull()
    if (name === name.trim()) expect(kept).toEqual(verdict === 'accepted' ? [name] : [])
  })
})
