import { describe, expect, it } from 'vitest'
import type { ProjectInfo } from '../lib/client/types'
import type { ProjectRecord } from '../lib/records'
import { INSPECTION_LIMIT, type Inspection, checkedItems, inspectFolders } from './batch-checks'
import { FakeCore, project } from './fake-core'

function unity(path: string, fields: Partial<ProjectInfo> = {}): Inspection {
  return {
    info: {
      path,
      exists: true,
      isEmpty: false,
      isUnityProject: true,
      unityVersion: null,
      rootDirs: [],
      comparePath: path,
      ...fields,
    },
  }
}

// Every folder of the projects inspects as a Unity project unless `special` says otherwise.
function inspectionsFor(projects: ProjectRecord[], special: Record<string, Inspection> = {}): Map<string, Inspection> {
  const map = new Map<string, Inspection>()
  for (const p of projects)
    for (const path of [p.source, p.target]) if (path) map.set(path, special[path] ?? unity(path))
  return map
}

describe('checkedItems', () => {
  it.each<[string, ProjectRecord, Record<string, Inspection>, string | null]>([
    ['a sound project', project('a'), {}, null],
    [
      'a source that cannot be inspected',
      project('a'),
      { '/work/src-a': { error: 'Permission denied (os error 13)' }, '/work/dst-a': { error: 'also' } },
      "Couldn't inspect the source folder: Permission denied (os error 13)",
    ],
    [
      'a target that cannot be inspected',
      project('a'),
      { '/work/dst-a': { error: 'Input/output error (os error 5)' } },
      "Couldn't inspect the target folder: Input/output error (os error 5)",
    ],
    ['no source', project('a', { source: null }), {}, 'No source folder chosen'],
    [
      'a missing source',
      project('a'),
      { '/work/src-a': unity('/work/src-a', { exists: false }) },
      'Source folder not found',
    ],
    [
      'an unconfirmed foreign target',
      project('a'),
      { '/work/dst-a': unity('/work/dst-a', { isUnityProject: false }) },
      "Target isn't empty and isn't a Unity project — confirm it in the project editor",
    ],
    [
      'source and target the same folder by the core’s resolved path',
      project('a', { target: '/work/link-to-src' }),
      { '/work/link-to-src': unity('/work/link-to-src', { comparePath: '/work/src-a' }) },
      'Source and target are the same folder or inside each other',
    ],
    [
      'an empty scope',
      project('a', { scope: { includeRootFiles: false, folders: [] } }),
      {},
      'The sync scope is empty',
    ],
  ])('%s', (_name, p, special, reason) => {
    const [item] = checkedItems([p], inspectionsFor([p], special))
    expect(item.skipReason).toBe(reason)
    expect(item.scan).toBe(reason === null ? 'pending' : 'skipped')
    expect(item).toMatchObject({ include: false, run: 'none', plan: null, name: 'A' })
  })

  it('skips both projects of a shared target, each naming the other', () => {
    const projects = [project('a', { target: '/t' }), project('b', { target: '/t/' }), project('c')]
    const items = checkedItems(projects, inspectionsFor(projects))
    expect(items.map((i) => i.skipReason)).toEqual([
      'Its target overlaps the target of “B” in this batch — run them separately',
      'Its target overlaps the target of “A” in this batch — run them separately',
      null,
    ])
  })

  it('finds a target inside another by the resolved paths and names the first such project', () => {
    const projects = [
      project('a', { target: '/mnt/link' }),
      project('b', { target: '/data/out/inner' }),
      project('c', { target: '/data/out/other' }),
    ]
    const items = checkedItems(
      projects,
      inspectionsFor(projects, { '/mnt/link': unity('/mnt/link', { comparePath: '/data/out' }) }),
    )
    expect(items.map((i) => i.skipReason)).toEqual([
      'Its target overlaps the target of “B” in this batch — run them separately',
      'Its target overlaps the target of “A” in this batch — run them separately',
      'Its target overlaps the target of “A” in this batch — run them separately',
    ])
  })

  it('does not count a project already skipped for its own issue as a conflict', () => {
    const projects = [project('a', { target: '/t', source: null }), project('b', { target: '/t' })]
    const items = checkedItems(projects, inspectionsFor(projects))
    expect(items.map((i) => i.skipReason)).toEqual(['No source folder chosen', null])
  })

  it('warns a project whose source another project of the batch writes to', () => {
    const projects = [project('a', { source: '/shared/game' }), project('b', { target: '/shared' }), project('c')]
    const items = checkedItems(projects, inspectionsFor(projects))
    expect(items[0].warnings).toEqual([
      {
        byId: 'b',
        message: 'Its source is changed by “B” in this batch; its scan was taken before that — rescan afterwards',
      },
    ])
    expect(items[1].warnings).toEqual([])
    expect(items.every((i) => i.skipReason === null)).toBe(true)
  })

  it('copies the scope so later edits of the project do not reach the batch', () => {
    const p = project('a')
    const [item] = checkedItems([p], inspectionsFor([p]))
    p.scope.folders.push('Extra')
    expect(item.scope.folders).toEqual(['Assets', 'Packages', 'ProjectSettings'])
  })
})

describe('inspectFolders', () => {
  it('inspects each distinct folder once, a few at a time, and keeps failures per folder', async () => {
    const core = new FakeCore()
    core.inspectFailures.set('/x', 'No access')
    const projects = [
      project('a', { source: '/s1', target: '/x' }),
      project('b', { source: '/s1', target: '/t2' }),
      project('c', { source: '/s3', target: '/t3' }),
      project('d', { source: '/s4', target: null }),
    ]
    const inspections = await inspectFolders(projects, (path) => core.inspectProject(path))
    expect(core.inspected.sort()).toEqual(['/s1', '/s3', '/s4', '/t2', '/t3', '/x'])
    expect(core.peakInspections).toBeLessThanOrEqual(INSPECTION_LIMIT)
    expect(core.peakInspections).toBeGreaterThan(1)
    expect(inspections.get('/x')).toEqual({ error: 'No access' })
    expect(inspections.get('/t2')?.info?.exists).toBe(true)
  })
})
