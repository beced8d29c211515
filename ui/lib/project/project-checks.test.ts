import { describe, expect, it } from 'vitest'
import type { ProjectInfo } from '../client/types'
import type { ProjectRecord } from '../records'
import {
  type ProjectIssueCode,
  firstOverlapping,
  pathCompareKey,
  pathsOverlap,
  projectIssues,
  sharedTargets,
} from './project-checks'
import { emptyInfo, missingInfo, plainInfo, project, unityInfo } from './test-fixtures'

const SRC = '/work/Game'
const DST = '/backup/Game'

describe('projectIssues', () => {
  it.each<
    [string, Partial<ProjectRecord>, ProjectInfo | null | undefined, ProjectInfo | null | undefined, ProjectIssueCode[]]
  >([
    ['a ready project', {}, unityInfo(SRC), emptyInfo(DST), []],
    ['nothing known yet raises only what needs no inspection', {}, undefined, null, []],
    [
      'no folders and an empty scope, in table order',
      { source: null, target: null, scope: { includeRootFiles: false, folders: [] } },
      null,
      null,
      ['noSource', 'noTarget', 'scopeEmpty'],
    ],
    ['source does not exist', {}, missingInfo(SRC), emptyInfo(DST), ['sourceMissing']],
    ['an empty source is no Unity project', {}, emptyInfo(SRC), emptyInfo(DST), ['sourceNotUnity']],
    ['a plain source folder', {}, plainInfo(SRC), emptyInfo(DST), ['sourceNotUnity']],
    ['a plain target needs the confirmation', {}, unityInfo(SRC), plainInfo(DST), ['targetNeedsAck']],
    ['a confirmed plain target is fine', { targetAck: true }, unityInfo(SRC), plainInfo(DST), []],
    ['a missing target will be created', {}, unityInfo(SRC), missingInfo(DST), []],
    ['a Unity target needs no confirmation', {}, unityInfo(SRC), unityInfo(DST), []],
    ['an empty target needs no confirmation', {}, unityInfo(SRC), emptyInfo(DST), []],
    ['same folder', { target: SRC }, unityInfo(SRC), unityInfo(SRC), ['overlap']],
    ['target inside the source, before any inspection', { target: `${SRC}/Backup` }, undefined, undefined, ['overlap']],
    [
      'overlap seen only through the compare paths (a link)',
      { target: '/links/game-backup' },
      { ...unityInfo(SRC), comparePath: '/real/game' },
      { ...missingInfo('/links/game-backup'), comparePath: '/real/game/backup' },
      ['overlap'],
    ],
    [
      'an empty compare path stands for nothing',
      {},
      { ...unityInfo(SRC), comparePath: '' },
      { ...emptyInfo(DST), comparePath: '/work/game' },
      [],
    ],
    [
      'every issue at once, in table order',
      { target: SRC, scope: { includeRootFiles: false, folders: [] } },
      emptyInfo(SRC),
      emptyInfo(SRC),
      ['sourceNotUnity', 'overlap', 'scopeEmpty'],
    ],
    [
      'source missing, target needs confirmation, overlap',
      { source: 'C:\\Game', target: 'c:\\game\\Backup' },
      missingInfo('C:\\Game'),
      plainInfo('c:\\game\\Backup'),
      ['sourceMissing', 'targetNeedsAck', 'overlap'],
    ],
  ])('%s', (_label, fields, sourceInfo, targetInfo, expected) => {
    expect(projectIssues(project(fields), sourceInfo, targetInfo).map((issue) => issue.code)).toEqual(expected)
  })

  it('gives each issue its field and message', () => {
    const issues = projectIssues(
      project({ source: null, target: null, scope: { includeRootFiles: false, folders: [] } }),
    )
    expect(issues).toEqual([
      { code: 'noSource', field: 'source', message: 'No source folder chosen' },
      { code: 'noTarget', field: 'target', message: 'No target folder chosen' },
      { code: 'scopeEmpty', field: 'scope', message: 'The sync scope is empty' },
    ])
    expect(projectIssues(project(), unityInfo(SRC), plainInfo(DST))[0].message).toBe(
      "Target isn't empty and isn't a Unity project — confirm it in the project editor",
    )
    expect(projectIssues(project({ target: SRC }))[0]).toEqual({
      code: 'overlap',
      field: 'folders',
      message: 'Source and target are the same folder or inside each other',
    })
    expect(projectIssues(project(), missingInfo(SRC))[0].message).toBe('Source folder not found')
    expect(projectIssues(project(), plainInfo(SRC))[0].message).toBe('Source is not a Unity project')
  })
})

describe('path compare keys and overlap', () => {
  it.each<[string, string]>([
    ['C:\\Game\\', 'c:/game'],
    ['c:/Game//', 'c:/game'],
    ['\\\\SERVER\\Share\\X', '//server/share/x'],
    ['/home/Me/Game/', '/home/Me/Game'],
    ['/', '/'],
    ['', ''],
    ['C:Game', 'C:Game'],
  ])('key of %j is %j', (path, key) => {
    expect(pathCompareKey(path)).toBe(key)
  })

  it.each<[string, string, boolean]>([
    ['C:\\Game', 'C:\\game\\Backup', true],
    ['C:\\Game', 'c:\\GAME', true],
    ['C:\\Game', 'C:\\Games', false],
    ['C:\\Game\\', 'C:\\Game', true],
    ['C:\\', 'D:\\Backup', false],
    ['C:\\', 'c:\\Backup', true],
    ['\\\\server\\share', '\\\\SERVER\\share\\x', true],
    ['\\\\server\\share', '\\\\server\\shared', false],
    ['/home/me/Game', '/home/me/game', false],
    ['/home/me/Game', '/home/me/Game/Backup', true],
    ['/home/me/Game/', '/home/me/Game', true],
    ['/home/me/Game', '/home/me/GameBackup', false],
    ['/', '/home/me/Backup', true],
    ['/', '/', true],
    ['', '/anything', false],
    ['', '', false],
  ])('%j and %j overlap: %s', (a, b, expected) => {
    expect(pathsOverlap(a, b)).toBe(expected)
    expect(pathsOverlap(b, a)).toBe(expected)
  })
})

describe('sharedTargets', () => {
  const noCompare = () => undefined

  it('marks both projects of a shared target, each naming the first other one', () => {
    const projects = [
      project({ id: 'a', name: 'Alpha', target: '/t/one' }),
      project({ id: 'b', name: 'Beta', target: '/t/two' }),
      project({ id: 'c', name: '  ', source: '/work/Gamma', target: '/t/one' }),
      project({ id: 'd', name: 'Delta', target: '/t/one/inner' }),
    ]
    expect(sharedTargets(projects, noCompare)).toEqual(
      new Map([
        ['a', "Its target is also used by “Gamma” — they can't run in the same batch"],
        ['c', "Its target is also used by “Alpha” — they can't run in the same batch"],
        ['d', "Its target is also used by “Alpha” — they can't run in the same batch"],
      ]),
    )
  })

  it.each<[string, ProjectRecord[], (path: string) => string | undefined, string[]]>([
    ['no targets, no sharing', [project({ id: 'a', target: null }), project({ id: 'b', target: null })], noCompare, []],
    [
      'different letter case on a drive',
      [project({ id: 'a', target: 'D:\\Out' }), project({ id: 'b', target: 'd:\\out' })],
      noCompare,
      ['a', 'b'],
    ],
    [
      'different letter case on POSIX',
      [project({ id: 'a', target: '/t/Out' }), project({ id: 'b', target: '/t/out' })],
      noCompare,
      [],
    ],
    [
      'the same folder through a link, by compare paths',
      [project({ id: 'a', target: '/t/real' }), project({ id: 'b', target: '/links/real' })],
      (path) => (path === '/links/real' ? '/t/real' : path),
      ['a', 'b'],
    ],
    [
      'a compare path known for only one side does not count',
      [project({ id: 'a', target: '/t/real' }), project({ id: 'b', target: '/links/real' })],
      (path) => (path === '/links/real' ? '/t/real' : undefined),
      [],
    ],
    ['one project alone', [project({ id: 'a' })], noCompare, []],
  ])('%s', (_label, projects, comparePathOf, expected) => {
    expect([...sharedTargets(projects, comparePathOf).keys()]).toEqual(expected)
  })
})

describe('firstOverlapping', () => {
  // Every index against every other, the slow way.
  const bruteForce = (paths: string[]) =>
    paths.map((path, i) => paths.findIndex((other, j) => j !== i && pathsOverlap(path, other)))

  it.each<[string, string[]]>([
    [
      'POSIX folders, the root, repeats and neighbours that only share a prefix',
      ['/a/b', '/a', '/a/bc', '/', '/a/b/c/d', '', '/x', '/a/b', '/a/b/c', '/ab', '/x/y'],
    ],
    [
      'drives and network shares in mixed letter case, trailing separators',
      [
        'D:\\Out\\',
        'c:\\game',
        'C:\\Game\\Backup',
        'd:\\out\\inner',
        'C:\\',
        '\\\\srv\\share',
        '\\\\SRV\\Share\\x',
        'e:\\',
      ],
    ],
    ['nothing shared', ['/t/1', '/t/2', '/t/3', '/u']],
    ['empty keys never overlap', ['', '', '/a']],
  ])('agrees with a pairwise check: %s', (_label, paths) => {
    expect(firstOverlapping(paths.map(pathCompareKey))).toEqual(bruteForce(paths))
  })
})
