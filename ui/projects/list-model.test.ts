import { describe, expect, it } from 'vitest'
import type { ProjectInfo } from '../lib/client/types'
import type { LastRunRecord, ProjectRecord } from '../lib/records'
import type { OutsideRun } from '../lib/project/outside-runs'
import { folderStatus } from '../lib/project/folder-status'
import type { InspectionEntry } from '../lib/project/inspection-cache'
import {
  footerModel,
  lastSyncSummary,
  lastSyncTooltip,
  outsideRunTooltip,
  projectRows,
  reuseRows,
  selectionCounts,
  syncTip,
} from './list-model'
import { PROJECT_ISSUES } from '../lib/project/project-checks'
import { emptyInfo, missingInfo, plainInfo, project, unityInfo } from '../lib/project/test-fixtures'

const done = (info: ProjectInfo | null, error: string | null = null): InspectionEntry => ({
  info,
  loading: false,
  error,
})
const loading = (info: ProjectInfo | null = null): InspectionEntry => ({ info, loading: true, error: null })

describe('folder status badge', () => {
  it.each<[string, 'source' | 'target', string | null, InspectionEntry | undefined, string, string, boolean]>([
    ['no path', 'source', null, undefined, 'Not selected', 'muted', false],
    ['no entry yet counts as being inspected', 'target', '/t', undefined, 'Checking…', 'muted', true],
    ['being inspected', 'source', '/s', loading(), 'Checking…', 'muted', true],
    [
      'an earlier result stays while inspected again',
      'source',
      '/s',
      loading(unityInfo('/s')),
      'Unity 2022.3.10f1',
      'success',
      false,
    ],
    [
      'Unity with a version',
      'target',
      '/t',
      done(unityInfo('/t', '6000.0.23f1')),
      'Unity 6000.0.23f1',
      'success',
      false,
    ],
    ['Unity without a version', 'source', '/s', done(unityInfo('/s', null)), 'Unity project', 'success', false],
    ['empty target', 'target', '/t', done(emptyInfo('/t')), 'Empty folder', 'info', false],
    ['empty source', 'source', '/s', done(emptyInfo('/s')), 'Empty folder', 'destructive', false],
    ['plain folder', 'source', '/s', done(plainInfo('/s')), 'Not a Unity project', 'warning', false],
    ['missing target', 'target', '/t', done(missingInfo('/t')), 'Will be created', 'info', false],
    ['missing source', 'source', '/s', done(missingInfo('/s')), 'Not found', 'destructive', false],
    [
      'failed inspection',
      'target',
      '/t',
      done(null, 'Permission denied (os error 13)'),
      "Couldn't inspect",
      'destructive',
      false,
    ],
  ])('%s', (_label, role, path, entry, label, tone, checking) => {
    expect(folderStatus(role, path, entry)).toEqual({ label, tone, checking })
  })

  it('an unconfirmed plain target says so', () => {
    expect(folderStatus('target', '/t', done(plainInfo('/t')), { unconfirmed: true }).label).toBe(
      'Not Unity — unconfirmed',
    )
    expect(folderStatus('target', '/t', done(unityInfo('/t')), { unconfirmed: true }).label).toBe('Unity 2022.3.10f1')
  })
})

const run = (fields: Partial<LastRunRecord>): LastRunRecord => ({
  finishedAt: Date.UTC(2024, 4, 3, 14, 5),
  outcome: 'success',
  durationMs: 0,
  bytesWritten: 0,
  filesWritten: 0,
  deleted: 0,
  errorCount: 0,
  ...fields,
})

describe('last sync cell', () => {
  it.each<[string, LastRunRecord | null, string]>([
    ['never', null, 'Never synced'],
    ['failed', run({ outcome: 'failed', errorCount: 1, filesWritten: 3 }), 'The scan or sync failed'],
    ['partial', run({ outcome: 'partial', errorCount: 1, filesWritten: 3 }), '1 error'],
    ['partial, many', run({ outcome: 'partial', errorCount: 1200 }), '1,200 errors'],
    ['cancelled', run({ outcome: 'cancelled', filesWritten: 3 }), 'Cancelled'],
    ['files written', run({ filesWritten: 1, deleted: 4 }), '1 file written'],
    ['only deletions', run({ outcome: 'warnings', deleted: 4 }), '4 items deleted'],
    ['nothing', run({}), 'No changes'],
    ['undone', run({ outcome: 'undone', filesWritten: 3, deleted: 2 }), 'Undone'],
    ['undone with errors', run({ outcome: 'undone', filesWritten: 3, errorCount: 2 }), 'Undone, 2 errors'],
  ])('summary: %s', (_label, lastRun, expected) => {
    expect(lastSyncSummary(lastRun)).toBe(expected)
  })

  it.each<[string, LastRunRecord, string[]]>([
    [
      'with duration and errors',
      run({ outcome: 'partial', filesWritten: 12, bytesWritten: 1536, deleted: 1, durationMs: 61_000, errorCount: 2 }),
      ['Finished with errors', 'written', '12 files written (1.5 KB), 1 item deleted in 1m 01s', '2 errors'],
    ],
    [
      'no duration',
      run({ filesWritten: 1, bytesWritten: 10 }),
      ['Synced', 'written', '1 file written (10 B), 0 items deleted'],
    ],
    ['failed says only what and when', run({ outcome: 'failed', errorCount: 1 }), ['Failed', 'written']],
    [
      'an undo says what it restored, removed and moved aside',
      run({ outcome: 'undone', filesWritten: 3, deleted: 1, movedAside: 2, durationMs: 2_000, errorCount: 1 }),
      ['Undone', 'written', '3 items restored, 1 item removed, 2 items moved aside in 2s', '1 error'],
    ],
  ])('tooltip: %s', (_label, lastRun, expected) => {
    const lines = lastSyncTooltip(lastRun, 'en-US')
    // The time of day depends on the machine's time zone.
    expect(lines[1]).toMatch(/^May 3, 2024, \d{1,2}:\d{2}\s[AP]M$/)
    expect([lines[0], 'written', ...lines.slice(2)]).toEqual(expected)
  })
})

describe('project rows', () => {
  const entries = new Map<string, InspectionEntry>([
    ['/src/A', done(unityInfo('/src/A'))],
    ['/dst/A', done(emptyInfo('/dst/A'))],
    ['/src/B', done(unityInfo('/src/B'))],
    ['/dst/B', done(plainInfo('/dst/B'))],
    ['/dst/shared', done(emptyInfo('/dst/shared'))],
  ])
  const now = Date.UTC(2024, 4, 3, 12)

  it('describes a ready project, one needing attention and one without folders', () => {
    const rows = projectRows(
      [
        project({
          id: 'a',
          name: 'Alpha',
          source: '/src/A',
          target: '/dst/A',
          lastRun: run({ finishedAt: now - 5 * 60_000 }),
        }),
        project({ id: 'b', name: '', source: '/src/B', target: '/dst/B' }),
        project({ id: 'c', name: '', source: null, target: null }),
      ],
      entries,
      now,
    )
    expect(rows.map((row) => row.description)).toEqual([
      '/src/A to /dst/A. Source: Unity 2022.3.10f1. Target: Empty folder. Last sync: Synced, 5 min ago.',
      "/src/B to /dst/B. Source: Unity 2022.3.10f1. Target: Not Unity — unconfirmed. Never synced. Needs attention: Target isn't empty and isn't a Unity project — confirm it in the project editor.",
      'No source to No target. Source: Not selected. Target: Not selected. Never synced. Needs attention: No source folder chosen; No target folder chosen.',
    ])
    expect(rows.map((row) => row.name)).toEqual(['Alpha', 'B', 'Untitled project'])
  })

  it('names the other project of a shared target, by compare paths too', () => {
    const viaLink = new Map(entries)
    viaLink.set('/links/shared', done({ ...emptyInfo('/links/shared'), comparePath: '/dst/shared' }))
    const rows = projectRows(
      [
        project({ id: 'a', name: 'Alpha', source: '/src/A', target: '/dst/shared' }),
        project({ id: 'b', name: 'Beta', source: '/src/B', target: '/links/shared' }),
      ],
      viaLink,
      now,
    )
    expect(rows.map((row) => row.sharedTarget)).toEqual([
      "Its target is also used by “Beta” — they can't run in the same batch",
      "Its target is also used by “Alpha” — they can't run in the same batch",
    ])
    expect(rows[0].description.endsWith("Its target is also used by “Beta” — they can't run in the same batch.")).toBe(
      true,
    )
    expect(rows[0].issues).toEqual([])
  })

  describe('runs outside the window', () => {
    const outside = (fields: Partial<OutsideRun>): OutsideRun => ({
      finishedAt: now - 2 * 3_600_000,
      startedAt: now - 2 * 3_600_000 - 60_000,
      trigger: 'scheduled',
      outcome: 'synced',
      reason: null,
      message: null,
      filesWritten: 3,
      bytesWritten: 2048,
      deleted: 1,
      errorCount: 0,
      durationMs: 4_000,
      ...fields,
    })
    const alpha = project({ id: 'a', name: 'Alpha', source: '/src/A', target: '/dst/A' })
    const rowWith = (run: OutsideRun, lastRun: LastRunRecord | null = null) =>
      projectRows([{ ...alpha, lastRun }], entries, now, new Map([['a', run]]))[0]
    // A held run changes nothing.
    const held = outside({
      outcome: 'held',
      reason: 'massDeletion',
      message: 'The plan deletes 90% of the target.',
      filesWritten: 0,
      bytesWritten: 0,
      deleted: 0,
    })

    it.each<[string, OutsideRun, string, string | null]>([
      ['a scheduled sync', outside({}), 'Last sync: Synced by schedule 2 h ago.', null],
      [
        'a sync from the command line',
        outside({ trigger: 'manual' }),
        'Last sync: Synced from the command line 2 h ago.',
        null,
      ],
      [
        'a skipped scheduled run',
        outside({ outcome: 'skipped', reason: 'targetAbsent', message: 'The target is not there.' }),
        'Last sync: Scheduled sync skipped 2 h ago.',
        null,
      ],
      [
        'a held scheduled run',
        held,
        'Last sync: Scheduled sync held 2 h ago.',
        'Scheduled sync held: The plan deletes 90% of the target.',
      ],
      [
        'a failed scheduled run',
        outside({ outcome: 'failed', reason: 'sourceMissing', message: 'Source folder not found' }),
        'Last sync: Scheduled sync failed 2 h ago.',
        'Scheduled sync failed: Source folder not found',
      ],
      [
        'a held command-line run needs nobody: its user saw it',
        outside({ trigger: 'manual', outcome: 'held', message: 'x' }),
        'Last sync: Command-line sync held 2 h ago.',
        null,
      ],
    ])('%s', (_label, run, sentence, attention) => {
      const row = rowWith(run)
      expect(row.lastSync).toEqual({ by: 'outside', run })
      expect(row.description).toContain(sentence)
      expect(row.runAttention).toBe(attention)
      // One full stop, whether or not the record's sentence has its own.
      if (attention !== null)
        expect(row.description.endsWith(`Needs attention: ${attention.replace(/\.$/, '')}.`)).toBe(true)
      // The window may still sync it: that is how a held run is mended.
      expect(row.issues).toEqual([])
    })

    it("a newer run of the window's own replaces a held one, and the attention goes", () => {
      const row = rowWith(held, run({ finishedAt: now - 60_000 }))
      expect(row.lastSync?.by).toBe('window')
      expect(row.runAttention).toBeNull()
      expect(row.description).toContain('Last sync: Synced, 1 min ago.')
    })

    it('the tooltip tells what happened, when, what was written and why', () => {
      expect(outsideRunTooltip(outside({}), now, 'en-US').filter((_, i) => i !== 1)).toEqual([
        'Synced by schedule 2 h ago',
        '3 files written (2 KB), 1 item deleted in 4s',
      ])
      expect(outsideRunTooltip(held, now, 'en-US').filter((_, i) => i !== 1)).toEqual([
        'Scheduled sync held 2 h ago',
        'The plan deletes 90% of the target.',
      ])
    })

    it('a row whose outside run changes is drawn again', () => {
      const first = projectRows([alpha], entries, now, new Map([['a', outside({})]]))
      const same = reuseRows(first, projectRows([alpha], entries, now, new Map([['a', outside({})]])))
      expect(same[0]).toBe(first[0])
      const newer = reuseRows(
        first,
        projectRows([alpha], entries, now, new Map([['a', outside({ finishedAt: now - 1_000 })]])),
      )
      expect(newer[0]).not.toBe(first[0])
    })
  })
})

describe('selection and footer', () => {
  const entries = new Map<string, InspectionEntry>()
  const ready = (id: string): ProjectRecord => project({ id, source: `/s/${id}`, target: `/t/${id}` })
  const broken = (id: string): ProjectRecord => project({ id, source: null, target: `/t/${id}` })
  const footer = (projects: ProjectRecord[], ticked: string[], shutDownAfter = false) => {
    const selection = selectionCounts(projectRows(projects, entries, 0), new Set(ticked))
    return { selection, footer: footerModel(selection, shutDownAfter) }
  }

  it.each<[string, ProjectRecord[], string[], Partial<ReturnType<typeof footerModel>>]>([
    [
      'one project',
      [ready('a')],
      [],
      {
        summary: '1 project',
        attentionNote: null,
        scanLabel: 'Scan all (1)',
        syncNowLabel: 'Sync all now (1)',
        scanTooltip: 'Scan 1 project, then review one combined preview before syncing',
        syncNowTooltip: 'Scan and sync 1 project right away — skips the preview',
        disabled: false,
      },
    ],
    [
      'three, one needing attention',
      [ready('a'), broken('b'), ready('c')],
      [],
      {
        summary: 'All 3 projects',
        attentionNote: ' · 1 needs attention and will be skipped',
        scanLabel: 'Scan all (2 of 3)',
        syncNowLabel: 'Sync all now (2 of 3)',
        scanTooltip: 'Scan 2 projects, then review one combined preview before syncing (1 skipped: needs attention)',
        syncNowTooltip: 'Scan and sync 2 projects right away — skips the preview (1 skipped: needs attention)',
      },
    ],
    [
      'ticked ones only',
      [ready('a'), broken('b'), broken('c'), ready('d')],
      ['b', 'c', 'd', 'gone'],
      {
        summary: '3 of 4 projects selected',
        attentionNote: ' · 2 need attention and will be skipped',
        scanLabel: 'Scan selected (1 of 3)',
        syncNowLabel: 'Sync selected now (1 of 3)',
      },
    ],
    [
      'nothing ready',
      [broken('a')],
      ['a'],
      {
        summary: '1 of 1 project selected',
        scanLabel: 'Scan selected (0 of 1)',
        scanTooltip: 'Fix the projects that need attention first',
        syncNowTooltip: 'Fix the projects that need attention first',
        disabled: true,
      },
    ],
  ])('%s', (_label, projects, ticked, expected) => {
    expect(footer(projects, ticked).footer).toMatchObject(expected)
  })

  it('chooses the ticked projects in list order, or all when the ticked ones are gone', () => {
    const projects = [ready('a'), ready('b'), ready('c')]
    expect(footer(projects, ['c', 'a']).selection.chosenIds).toEqual(['a', 'c'])
    expect(footer(projects, ['gone']).selection).toMatchObject({ chosenIds: ['a', 'b', 'c'], ticked: 0 })
  })

  it.each<[boolean, ProjectRecord[], string | null]>([
    [false, [broken('a')], null],
    [true, [ready('a')], null],
    [true, [broken('a'), ready('b')], 'Shutdown will be skipped: 1 project needs attention and will be skipped.'],
    [true, [broken('a'), broken('b')], 'Shutdown will be skipped: 2 projects need attention and will be skipped.'],
  ])('shut-down warning with the switch %s', (on, projects, expected) => {
    expect(footer(projects, [], on).footer.shutdownWarning).toBe(expected)
  })
})

describe('reuseRows', () => {
  const a = project({ id: 'a', source: '/s/a', target: '/t/a' })
  const b = project({ id: 'b', source: '/s/b', target: '/t/b' })
  const rowsWith = (entries: Map<string, InspectionEntry>, projects = [a, b]) => projectRows(projects, entries, 0)

  it('keeps the rows whose content is unchanged and replaces the others', () => {
    const first = rowsWith(new Map())
    const second = reuseRows(first, rowsWith(new Map([['/s/a', done(unityInfo('/s/a'))]])))
    expect(second[0]).not.toBe(first[0])
    expect(second[1]).toBe(first[1])
    const renamed = { ...b, name: 'Renamed' }
    const third = reuseRows(second, rowsWith(new Map([['/s/a', done(unityInfo('/s/a'))]]), [a, renamed]))
    expect(third[0]).toBe(second[0])
    expect(third[1]).not.toBe(second[1])
    expect(third[1].name).toBe('Renamed')
  })
})

describe("the Sync button's tooltip", () => {
  it.each([
    { name: 'ready', codes: [], lines: ['Scan this project and preview the changes'] },
    {
      name: 'a source to mend on disk',
      codes: ['sourceNotUnity'],
      lines: ['Source is not a Unity project', 'Fixed it on disk? Refresh (F5) checks again.'],
    },
    {
      name: 'problems the editor mends',
      codes: ['noTarget', 'scopeEmpty'],
      lines: ['No target folder chosen', 'The sync scope is empty'],
    },
  ] as const)('$name', ({ codes, lines }) => {
    expect(syncTip(codes.map((code) => PROJECT_ISSUES[code]))).toEqual(lines)
  })
})
