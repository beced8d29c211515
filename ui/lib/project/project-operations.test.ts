import { describe, expect, it } from 'vitest'
import type { ProjectRecord } from '../records'
import {
  duplicateProject,
  newProject,
  projectChanged,
  projectForSave,
  replaceOrInsertProject,
  setKeep,
  setSource,
  setTarget,
  swapFolders,
} from './project-operations'
import { DEFAULT_SCOPE, project } from './test-fixtures'

const fixedId = () => 'fresh'
const lastRun = {
  finishedAt: 1,
  outcome: 'success' as const,
  durationMs: 5,
  bytesWritten: 6,
  filesWritten: 7,
  deleted: 0,
  errorCount: 0,
}

describe('newProject', () => {
  it('starts blank with a copy of the default scope', () => {
    const created = newProject(DEFAULT_SCOPE, fixedId)
    expect(created).toEqual({
      id: 'fresh',
      name: '',
      source: null,
      target: null,
      scope: DEFAULT_SCOPE,
      targetAck: false,
      lastRun: null,
    })
    created.scope.folders.push('Extra')
    expect(DEFAULT_SCOPE.folders).not.toContain('Extra')
  })

  it('gets a different id each time by default', () => {
    expect(newProject(DEFAULT_SCOPE).id).not.toBe(newProject(DEFAULT_SCOPE).id)
  })
})

describe('duplicateProject', () => {
  it('keeps source and scope, drops target, confirmation and last run', () => {
    const original = project({ targetAck: true, lastRun, scope: { includeRootFiles: false, folders: ['Assets'] } })
    const copy = duplicateProject(original, [original], fixedId)
    expect(copy).toEqual({
      id: 'fresh',
      name: 'Game (copy)',
      source: original.source,
      target: null,
      scope: { includeRootFiles: false, folders: ['Assets'] },
      targetAck: false,
      lastRun: null,
    })
    expect(copy.scope).not.toBe(original.scope)
    expect(original.target).toBe('/backup/Game')
  })

  it.each<[string, ProjectRecord, string[], string]>([
    ['first copy', project({ name: 'Game' }), ['Game'], 'Game (copy)'],
    ['second copy', project({ name: 'Game' }), ['Game', 'Game (copy)'], 'Game (copy 2)'],
    ['letter case ignored', project({ name: 'Game' }), ['Game', 'GAME (COPY)', 'game (copy 2)'], 'Game (copy 3)'],
    ['names compared trimmed', project({ name: 'Game' }), ['Game', '  Game (copy) '], 'Game (copy 2)'],
    ['a gap is filled', project({ name: 'Game' }), ['Game', 'Game (copy)', 'Game (copy 3)'], 'Game (copy 2)'],
    ['a copy of a copy', project({ name: 'Game (copy)' }), ['Game', 'Game (copy)'], 'Game (copy) (copy)'],
    ['blank name uses the source folder', project({ name: ' ', source: 'C:\\Work\\Hero\\' }), ['Hero'], 'Hero (copy)'],
    ['no name, no source', project({ name: '', source: null }), [''], 'Untitled project (copy)'],
  ])('%s', (_label, original, names, expected) => {
    const projects = names.map((name, i) => project({ id: `n${i}`, name, source: i === 0 ? original.source : '/x' }))
    expect(duplicateProject(original, projects, fixedId).name).toBe(expected)
  })
})

describe('setSource, setTarget, swapFolders', () => {
  it.each<[string, Partial<ProjectRecord>, string | null, Partial<ProjectRecord>]>([
    [
      'a blank name follows the new source',
      { name: '', source: null },
      '/work/Hero',
      { name: 'Hero', source: '/work/Hero' },
    ],
    [
      'a name equal to the old folder follows',
      { name: 'Game', source: '/work/Game' },
      'C:\\Hero\\',
      { name: 'Hero', source: 'C:\\Hero\\' },
    ],
    [
      'a typed name stays',
      { name: 'My game', source: '/work/Game' },
      '/work/Hero',
      { name: 'My game', source: '/work/Hero' },
    ],
    ['a name of blanks follows', { name: '   ', source: '/work/Game' }, '/work/Hero', { name: 'Hero' }],
    ['a blank path clears the source', { name: 'Game', source: '/work/Game' }, '  ', { name: '', source: null }],
  ])('setSource: %s', (_label, fields, path, expected) => {
    expect(setSource(project(fields), path)).toMatchObject(expected)
  })

  it('a typed name stays until it is cleared, then follows again', () => {
    let p = setSource(project({ name: '', source: null }), '/a/First')
    p = { ...p, name: 'Mine' }
    p = setSource(p, '/a/Second')
    expect(p.name).toBe('Mine')
    p = setSource({ ...p, name: '' }, '/a/Third')
    expect(p.name).toBe('Third')
  })

  it.each<[string, Partial<ProjectRecord>, string | null, Partial<ProjectRecord>]>([
    [
      'another folder clears the confirmation',
      { target: '/t/a', targetAck: true },
      '/t/b',
      { target: '/t/b', targetAck: false },
    ],
    ['the same folder keeps it', { target: '/t/a', targetAck: true }, '/t/a', { target: '/t/a', targetAck: true }],
    [
      'the same folder in other letter case is another path',
      { target: 'D:\\Out', targetAck: true },
      'd:\\out',
      { targetAck: false },
    ],
    ['no confirmation stays none', { target: '/t/a', targetAck: false }, '/t/a', { targetAck: false }],
    ['a blank path clears the target', { target: '/t/a', targetAck: true }, '', { target: null, targetAck: false }],
  ])('setTarget: %s', (_label, fields, path, expected) => {
    expect(setTarget(project(fields), path)).toMatchObject(expected)
  })

  it.each<[string, Partial<ProjectRecord>, Partial<ProjectRecord>]>([
    [
      'swaps, the name follows, the confirmation goes',
      { name: 'Game', source: '/work/Game', target: '/backup/Copy', targetAck: true },
      { name: 'Copy', source: '/backup/Copy', target: '/work/Game', targetAck: false },
    ],
    [
      'a typed name stays',
      { name: 'Mine', source: '/work/Game', target: '/backup/Copy' },
      { name: 'Mine', source: '/backup/Copy', target: '/work/Game' },
    ],
    [
      'only a source',
      { name: 'Game', source: '/work/Game', target: null },
      { name: '', source: null, target: '/work/Game' },
    ],
    [
      'only a target',
      { name: '', source: null, target: '/backup/Copy' },
      { name: 'Copy', source: '/backup/Copy', target: null },
    ],
  ])('swapFolders: %s', (_label, fields, expected) => {
    expect(swapFolders(project(fields))).toMatchObject(expected)
  })

  it('never changes the record it is given', () => {
    const original = project({ targetAck: true })
    const frozen = structuredClone(original)
    setSource(original, '/x/Other')
    setTarget(original, '/y')
    swapFolders(original)
    expect(original).toEqual(frozen)
  })
})

describe('change detection', () => {
  const base = project()
  it.each<[string, Partial<ProjectRecord>, boolean]>([
    ['the same record', {}, false],
    [
      'scope folders reordered and in other letter case',
      { scope: { includeRootFiles: true, folders: ['projectsettings', 'Assets', 'PACKAGES'] } },
      false,
    ],
    [
      'a scope that normalises to the same',
      { scope: { includeRootFiles: true, folders: [' Assets', 'Packages', 'ProjectSettings', 'Library', 'assets'] } },
      false,
    ],
    [
      'root files switched',
      { scope: { includeRootFiles: false, folders: ['Assets', 'Packages', 'ProjectSettings'] } },
      true,
    ],
    ['a folder removed', { scope: { includeRootFiles: true, folders: ['Assets', 'Packages'] } }, true],
    ['name', { name: 'Game 2' }, true],
    ['name with a trailing blank', { name: 'Game ' }, true],
    ['source', { source: '/work/Other' }, true],
    ['target', { target: null }, true],
    ['confirmation', { targetAck: true }, true],
    ['last run is not edited here', { lastRun }, false],
    ['keeping turned off', { keep: false }, true],
  ])('%s: %s', (_label, fields, expected) => {
    expect(projectChanged(base, { ...base, ...fields })).toBe(expected)
  })

  it('keeping turned off and on again counts as unchanged and stores no field', () => {
    const working = setKeep(setKeep(base, false), true)
    expect(projectChanged(base, working)).toBe(false)
    expect('keep' in working).toBe(false)
    expect(setKeep(base, false).keep).toBe(false)
  })

  it('editing and undoing counts as unchanged', () => {
    let working = setSource(base, '/work/Other')
    working = setSource(working, base.source)
    expect(projectChanged(base, working)).toBe(false)
  })
})

describe('projectForSave', () => {
  it.each<[string, Partial<ProjectRecord>, Partial<ProjectRecord>]>([
    ['trims the name', { name: '  Game  ' }, { name: 'Game' }],
    ['blanks take the source folder', { name: '   ', source: 'C:\\Work\\Hero' }, { name: 'Hero' }],
    ['blanks without a source stay empty', { name: '  ', source: null }, { name: '' }],
    [
      'normalises the scope',
      { scope: { includeRootFiles: false, folders: ['Assets ', 'assets', 'Temp'] } },
      { scope: { includeRootFiles: false, folders: ['Assets'] } },
    ],
  ])('%s', (_label, fields, expected) => {
    expect(projectForSave(project(fields))).toMatchObject(expected)
  })
})

describe('replaceOrInsertProject', () => {
  const list = [project({ id: 'a' }), project({ id: 'b' }), project({ id: 'c' })]
  const ids = (projects: ProjectRecord[]) => projects.map((p) => `${p.id}:${p.name}`)

  it.each<[string, ProjectRecord, string | null, string[]]>([
    ['replaces in place', project({ id: 'b', name: 'New' }), null, ['a:Game', 'b:New', 'c:Game']],
    ['replaces in place even with an after-id', project({ id: 'b', name: 'New' }), 'c', ['a:Game', 'b:New', 'c:Game']],
    ['inserts right after', project({ id: 'x', name: 'Dup' }), 'a', ['a:Game', 'x:Dup', 'b:Game', 'c:Game']],
    ['inserts after the last', project({ id: 'x', name: 'Dup' }), 'c', ['a:Game', 'b:Game', 'c:Game', 'x:Dup']],
    [
      'appends when the original is gone',
      project({ id: 'x', name: 'Dup' }),
      'gone',
      ['a:Game', 'b:Game', 'c:Game', 'x:Dup'],
    ],
    ['appends a new project', project({ id: 'x', name: 'New' }), null, ['a:Game', 'b:Game', 'c:Game', 'x:New']],
  ])('%s', (_label, record, afterId, expected) => {
    expect(ids(replaceOrInsertProject(list, record, afterId))).toEqual(expected)
    expect(list.map((p) => p.id)).toEqual(['a', 'b', 'c'])
  })
})
