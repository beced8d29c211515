import { describe, expect, it } from 'vitest'
import type { ProjectInfo } from '../lib/client/types'
import { type ProjectIssue, projectIssues } from '../lib/project/project-checks'
import { emptyInfo, missingInfo, plainInfo, project, unityInfo } from '../lib/project/test-fixtures'
import { addableFolders, differentUnityVersion, editorSharedTarget, issueNote, missingInSource } from './editor-model'

describe('the issues note', () => {
  const issues = (fields: Parameters<typeof project>[0], source?: ProjectInfo, target?: ProjectInfo): ProjectIssue[] =>
    projectIssues(project(fields), source, target)

  it.each<[string, ProjectIssue[], string | null]>([
    ['no issues', [], null],
    ['one', issues({ target: null }), "No target folder chosen. You can save it, but it can't be synced until fixed."],
    [
      'the target confirmation has its own words, and more are counted',
      issues({ scope: { includeRootFiles: false, folders: [] } }, unityInfo('/work/Game'), plainInfo('/backup/Game')),
      "Confirm the target folder warning (+1 more). You can save it, but it can't be synced until fixed.",
    ],
    [
      'three',
      issues({ source: null, target: null, scope: { includeRootFiles: false, folders: [] } }),
      "No source folder chosen (+2 more). You can save it, but it can't be synced until fixed.",
    ],
  ])('%s', (_label, list, expected) => {
    expect(issueNote(list)).toBe(expected)
  })
})

describe('the scope editor’s folders', () => {
  const source = plainInfo('/s', [
    'Assets',
    'docs',
    'Library',
    '.git',
    'Cache~',
    'Odd.',
    'Blank ',
    // Names the file system allows but the scan refuses as scope folders.
    'Foo:Bar',
    'What?',
    ' Lead',
    '...',
    'ProjectSettings',
    'temp',
    'Packages',
  ])

  it.each<[string, ProjectInfo | null, string[], string[] | null]>([
    ['no inspection yet', null, [], null],
    ['a missing source', missingInfo('/s'), [], null],
    [
      'usable folders not yet in the scope, in the core’s order',
      source,
      ['assets', 'Packages'],
      ['docs', 'ProjectSettings'],
    ],
    ['none left', source, ['Assets', 'docs', 'ProjectSettings', 'Packages'], []],
    ['an empty source', emptyInfo('/s'), [], []],
  ])('%s', (_label, info, folders, expected) => {
    expect(addableFolders(info, { includeRootFiles: true, folders })).toEqual(expected)
  })

  it.each<[string, ProjectInfo | null, boolean]>([
    ['Assets', unityInfo('/s'), false],
    ['assets', unityInfo('/s'), false],
    ['Docs', unityInfo('/s'), true],
    ['Docs', null, false],
    ['Docs', missingInfo('/s'), false],
    ['Assets', emptyInfo('/s'), true],
  ])('%s missing in the source: %s', (folder, info, expected) => {
    expect(missingInSource(folder, info)).toBe(expected)
  })
})

describe('the notices under the folder cards', () => {
  it.each<[string | null, string | null, string | null]>([
    ['2022.3.10f1', '2021.3.1f1', '2022.3.10f1'],
    ['2022.3.10f1', '2022.3.10f1', null],
    ['2022.3.10f1', null, null],
    [null, '2021.3.1f1', null],
  ])('source %s, target %s: %s', (sourceVersion, targetVersion, expected) => {
    expect(differentUnityVersion(unityInfo('/s', sourceVersion), unityInfo('/t', targetVersion))).toBe(expected)
  })

  it('names another saved project with the same target, not the project itself', () => {
    const working = project({ id: 'me', target: '/t/shared' })
    const others = [
      project({ id: 'me', name: 'Stored me', target: '/t/shared' }),
      project({ id: 'x', name: 'Other', target: '/t/shared/in' }),
    ]
    expect(editorSharedTarget(working, others, () => undefined)).toBe(
      "Its target is also used by “Other” — they can't run in the same batch",
    )
    expect(editorSharedTarget({ ...working, target: null }, others, () => undefined)).toBeNull()
    expect(editorSharedTarget({ ...working, target: '/t/alone' }, others, () => undefined)).toBeNull()
  })
})
