import { describe, expect, it } from 'vitest'
import { massDeletion } from '../batch/test-fixtures'
import type { MassDeletion, MetaCheck } from '../lib/client/types'
import { massDeletionNotice, massDeletionTick, metaCheckPanel } from './safety-checks'

describe('the mass-deletion notice', () => {
  it.each<[string, Partial<MassDeletion>, string, string]>([
    [
      'an empty source',
      { reason: 'emptySource', deleteFiles: 1_204, targetFiles: 1_204, sourceFiles: 0 },
      'This sync would delete 1,204 files of the 1,204 in the target',
      'The source has no files in the sync scope. Is the source folder empty or not mounted?',
    ],
    [
      'one missing scope folder',
      { reason: 'missingScopeFolder', deleteFiles: 1, targetFiles: 3, missingFolders: ['Assets'] },
      'This sync would delete 1 file of the 3 in the target',
      'The source has no files in the “Assets” folder. Is this the right source folder?',
    ],
    [
      'three missing scope folders',
      { reason: 'missingScopeFolder', missingFolders: ['Assets', 'Packages', 'ProjectSettings'] },
      'This sync would delete 80 files of the 100 in the target',
      'The source has no files in the “Assets”, “Packages” and “ProjectSettings” folders. Is this the right source folder?',
    ],
    [
      'most files deleted',
      { reason: 'mostFilesDeleted', deleteFiles: 51, targetFiles: 100 },
      'This sync would delete 51 files of the 100 in the target',
      'That is more than half of the target. Is this the right source folder?',
    ],
  ])('names %s in plain words', (_, fields, title, reason) => {
    expect(massDeletionNotice(massDeletion(fields))).toEqual({ title, reason })
  })

  it.each([
    [1, 'I understand that 1 file will be deleted from the target'],
    [12_345, 'I understand that 12,345 files will be deleted from the target'],
  ])('asks for a tick naming %i files', (deleteFiles, text) => {
    expect(massDeletionTick(massDeletion({ deleteFiles }))).toBe(text)
  })
})

describe('the .meta panel', () => {
  const check = (fields: Partial<MetaCheck>): MetaCheck => ({
    assetsWithoutMeta: 0,
    metaWithoutAsset: 0,
    assetsWithoutMetaPaths: [],
    metaWithoutAssetPaths: [],
    ...fields,
  })

  it.each([null, undefined, check({})])('is not shown when nothing was found (%o)', (nothing) => {
    expect(metaCheckPanel(nothing)).toBeNull()
  })

  it('counts both kinds and says how many paths were not listed', () => {
    const panel = metaCheckPanel(
      check({
        assetsWithoutMeta: 102,
        assetsWithoutMetaPaths: ['Assets/a.png', 'Assets/b.png'],
        metaWithoutAsset: 1,
        metaWithoutAssetPaths: ['Assets/gone.png.meta'],
      }),
    )
    expect(panel).toEqual({
      heading: 'Unity will give these assets new identities; references to them will break',
      counts: ['102 assets without a .meta file', '1 .meta file without an asset'],
      lists: [
        { label: '102 assets without a .meta file', paths: ['Assets/a.png', 'Assets/b.png'], more: 100 },
        { label: '1 .meta file without an asset', paths: ['Assets/gone.png.meta'], more: 0 },
      ],
    })
  })

  it('speaks of the leftover .meta files when every asset has its own', () => {
    const panel = metaCheckPanel(
      check({ metaWithoutAsset: 2, metaWithoutAssetPaths: ['Assets/x.meta', 'Assets/y.meta'] }),
    )
    expect(panel?.heading).toBe('These .meta files have lost their assets; Unity will delete them')
    expect(panel?.counts).toEqual(['2 .meta files without an asset'])
  })
})
