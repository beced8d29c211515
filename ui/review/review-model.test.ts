import { describe, expect, it } from 'vitest'
import type { BatchItem } from '../batch/batch-state'
import { entry, item, massDeletion, plan } from '../batch/test-fixtures'
import { formatSize as formatBytes } from '../lib/format'
import {
  type EntryKind,
  ROW_CAP,
  deletionNotices,
  deletionTitle,
  deletionWords,
  entriesFooter,
  filterEntries,
  isCapped,
  keepNote,
  kindCount,
  movedTile,
  noMatchText,
  reviewCounts,
  reviewHeadline,
  scanTimingLine,
  startSyncButton,
  transferLine,
  nothingIncludedLine,
} from './review-model'

const changes = (fields: Parameters<typeof plan>[0] = {}) => plan({ copy: [2, 2048], ...fields })
const clean = plan({ unchanged: [7, 700] })
const included = (id: string, p = changes()) => item({ projectId: id, plan: p, include: true })
const excluded = (id: string, p = changes()) => item({ projectId: id, plan: p, include: false })
const inSync = (id: string) => item({ projectId: id, plan: clean })

describe('headline', () => {
  it.each<[string, BatchItem[], string]>([
    ['one project, no changes', [inSync('a')], 'Already in sync'],
    [
      'several, no changes',
      [inSync('a'), inSync('b'), item({ projectId: 'c', scan: 'failed' })],
      'All scanned projects are already in sync',
    ],
    [
      'nothing scanned',
      [item({ projectId: 'a', scan: 'skipped' }), item({ projectId: 'b', scan: 'skipped' })],
      'Nothing could be scanned',
    ],
    ['nothing included', [excluded('a'), inSync('b')], 'No project selected for syncing'],
    ['the only project', [included('a')], 'Ready to sync'],
    ['both', [included('a'), included('b')], 'Ready to sync both projects'],
    ['all of three', [included('a'), included('b'), included('c')], 'Ready to sync all 3 projects'],
    ['some', [included('a'), inSync('b'), excluded('c')], 'Ready to sync 1 of 3 projects'],
  ])('%s', (_name, items, expected) => {
    expect(reviewHeadline(items)).toBe(expected)
  })
})

describe('counts and the lines under the headline', () => {
  it('sums the included plans and counts unchanged files of included or clean projects only', () => {
    const a = included('a', plan({ copy: [2, 100], update: [1, 50], delete: [3, 30, 1], unchanged: [10, 1000] }))
    const b = excluded('b', plan({ copy: [5, 500], unchanged: [20, 2000] }))
    const c = inSync('c')
    const counts = reviewCounts([a, b, c])
    expect(counts).toMatchObject({ included: 1, deletions: 4, files: 3, unchanged: { files: 17, bytes: 1700 } })
    expect(counts.totals).toMatchObject({ totalBytes: 150, copy: { files: 2, bytes: 100 } })
  })

  it.each<[string, BatchItem[], string | null]>([
    [
      'files and deletions',
      [included('a', plan({ copy: [3, 3 * 1024 * 1024], delete: [1, 5, 1] }))],
      '3 MB to transfer in 3 files, 2 items to delete.',
    ],
    [
      'up to, with files to verify',
      [included('a', plan({ verify: [1, 1536] }))],
      'Up to 1.5 KB to transfer in 1 file.',
    ],
    ['deletions only', [included('a', plan({ delete: [0, 0, 1] }))], '0 B to transfer, 1 item to delete.'],
    ['nothing included', [excluded('a')], null],
  ])('%s', (_name, items, expected) => {
    const line = transferLine(reviewCounts(items))
    if (expected === null) expect(line).toBeNull()
    else expect(`${line!.upTo ? 'Up to ' : ''}${formatBytes(line!.bytes)}${line!.rest}`).toBe(expected)
  })

  it.each<[string, BatchItem[], string]>([
    ['something to tick', [excluded('a')], 'Tick the projects you want to sync.'],
    ['nothing to do', [inSync('a'), item({ projectId: 'b', scan: 'failed' })], 'There is nothing to copy or delete.'],
  ])('%s', (_name, items, expected) => {
    expect(nothingIncludedLine(items)).toBe(expected)
  })

  it.each<[string, BatchItem[], string | null]>([
    [
      'one thread count',
      [included('a', changes({ scanMs: 850, scanThreads: 4 })), inSync('b')],
      'Scanned in 860 ms with 4 threads',
    ],
    [
      'a range',
      [
        included('a', changes({ scanMs: 1000, scanThreads: 8 })),
        included('b', changes({ scanMs: 500, scanThreads: 4 })),
      ],
      'Scanned in 1.5s with 4–8 threads',
    ],
    ['one thread', [included('a', changes({ scanMs: 12_000, scanThreads: 1 }))], 'Scanned in 12s with 1 thread'],
    ['no thread count known', [included('a', changes({ scanThreads: 0 }))], null],
    ['nothing scanned', [item({ scan: 'skipped' })], null],
  ])('timing: %s', (_name, items, expected) => {
    expect(scanTimingLine(items)).toBe(expected)
  })
})

describe('the main button and the deletion confirmation', () => {
  const deleting = included('a', plan({ copy: [1, 1], delete: [4, 4, 2] }))
  it.each<[string, BatchItem[], Partial<ReturnType<typeof startSyncButton>>]>([
    [
      'nothing included',
      [excluded('a')],
      { label: 'Start sync', disabled: true, deletions: 0, accessibleName: 'Start sync' },
    ],
    ['one without deletions', [included('a')], { label: 'Start sync', disabled: false, confirmDeletions: false }],
    [
      'two, one deleting',
      [deleting, included('b')],
      {
        label: 'Start sync (2)',
        deletions: 6,
        accessibleName: 'Start sync, including 6 deletions',
        confirmDeletions: true,
      },
    ],
    [
      'the deleting one unticked',
      [{ ...deleting, include: false }, included('b')],
      { label: 'Start sync', deletions: 0, accessibleName: 'Start sync', confirmDeletions: false },
    ],
    [
      'one deletion',
      [included('a', plan({ delete: [1, 1, 0] }))],
      { accessibleName: 'Start sync, including 1 deletion' },
    ],
  ])('%s', (_name, items, expected) => {
    expect(startSyncButton(reviewCounts(items))).toMatchObject(expected)
  })

  it('lists every included project that deletes, with its target', () => {
    const verdict = massDeletion({ deleteFiles: 1 })
    const other = included('b', plan({ delete: [1, 1, 0], massDeletion: verdict }))
    const notices = deletionNotices([deleting, included('c'), other, excluded('d', plan({ delete: [9, 9, 9] }))])
    expect(notices).toEqual([
      { projectId: 'a', text: 'A: 4 files and 2 folders will be deleted from', target: '/dst/a', massDeletion: null },
      { projectId: 'b', text: 'B: 1 file and 0 folders will be deleted from', target: '/dst/b', massDeletion: verdict },
    ])
    expect(deletionTitle(notices)).toBe('Delete files from targets?')
    expect(deletionTitle(notices.slice(0, 1))).toBe('Delete files from the target?')
  })
})

describe('entries list', () => {
  // The core cut this plan's list at 1,000 of 5,000 entries: only "New" and
  // "Delete" entries were loaded.
  const cut = plan({
    copy: [4000, 4000],
    update: [500, 500],
    delete: [400, 400, 100],
    entriesTruncated: true,
    entries: [
      ...Array.from({ length: 900 }, (_, i) => entry(`Assets/new-${i}.png`, 'copy')),
      ...Array.from({ length: 99 }, (_, i) => entry(`Assets/old-${i}.png`, 'delete')),
      entry('Assets/Old', 'delete', { isDir: true }),
    ],
  })

  it.each<[EntryKind, number, boolean, string, string | null]>([
    // kind, tab count, capped, footer's capped line, empty text for a blank filter
    ['all', 5000, true, '1,000 of 5,000 loaded (list capped)', null],
    ['copy', 4000, true, '900 of 4,000 loaded (list capped)', null],
    [
      'update',
      500,
      true,
      '0 of 500 loaded (list capped)',
      '500 entries of this kind are not loaded (the list is capped).',
    ],
    ['verify', 0, false, 'List capped: 1,000 of 5,000 entries loaded', 'No entries match this filter.'],
    ['delete', 500, false, 'List capped: 1,000 of 5,000 entries loaded', null],
  ])('a cut list, tab %s', (kind, count, capped, cappedLine, emptyText) => {
    expect(kindCount(cut, kind)).toBe(count)
    expect(isCapped(cut, kind)).toBe(capped)
    const filtered = filterEntries(cut, kind, '')
    expect(entriesFooter(cut, kind, filtered).capped).toBe(cappedLine)
    if (emptyText !== null) {
      expect(filtered.matches).toBe(0)
      expect(noMatchText(cut, kind, '')).toBe(emptyText)
    }
  })

  it('explains a capped kind only while the filter is blank', () => {
    expect(noMatchText(cut, 'update', '  x ')).toBe('No entries match this filter.')
  })

  it('notes that deleted folders stand for their contents', () => {
    const footer = entriesFooter(cut, 'delete', filterEntries(cut, 'delete', ''))
    expect(footer.deletedFolders).toBe(
      'Deleted folders are listed once; the 500 items to delete (400 files and 100 folders) include their contents.',
    )
    expect(entriesFooter(cut, 'copy', filterEntries(cut, 'copy', '')).deletedFolders).toBeNull()
  })

  it('counts loaded entries beyond the plan’s own count', () => {
    const odd = plan({ copy: [1, 1], entries: [entry('a', 'copy'), entry('b', 'copy')] })
    expect(kindCount(odd, 'copy')).toBe(2)
  })

  it('shows at most 500 of the matches in plan order and counts them all', () => {
    const many = plan({
      copy: [1200, 1200],
      entries: Array.from({ length: 1200 }, (_, i) =>
        entry(i % 3 === 2 ? `Other/${i}.txt` : `Assets/Tex/${i}.PNG`, 'copy'),
      ),
    })
    const filtered = filterEntries(many, 'all', '  tex/ ')
    expect(filtered.matches).toBe(800)
    expect(filtered.rows).toHaveLength(ROW_CAP)
    expect(filtered.rows[0].path).toBe('Assets/Tex/0.PNG')
    expect(filtered.rows[1].path).toBe('Assets/Tex/1.PNG')
    expect(filtered.rows[2].path).toBe('Assets/Tex/3.PNG')
    const footer = entriesFooter(many, 'all', filtered)
    expect(footer.showing).toBe('Showing 500 of 800 rows — refine the filter to see more')
    expect(footer.capped).toBeNull()
    expect(entriesFooter(many, 'all', filterEntries(many, 'all', '.png')).showing).toBe(
      'Showing 500 of 800 rows — refine the filter to see more',
    )
    expect(entriesFooter(many, 'all', filterEntries(many, 'all', '/7.png')).showing).toBe('Showing 1 of 1 row')
  })
})

describe('what a deletion count counts', () => {
  it.each([
    { files: 3, dirs: 0, words: '3 files', detail: null },
    { files: 1, dirs: 0, words: '1 file', detail: null },
    { files: 0, dirs: 2, words: '2 folders', detail: null },
    { files: 22, dirs: 3, words: '25 items', detail: '22 files and 3 folders' },
  ])('$files files and $dirs folders: $words', ({ files, dirs, words, detail }) => {
    expect(deletionWords({ delete: { files, dirs, bytes: 0 } })).toEqual({ words, detail })
  })
})

describe('the keep note', () => {
  const kept = 'Deleted and replaced files are kept in the target and can be restored with “Undo last sync…”.'
  const gone = 'Keeping is off for this project: deleted and replaced files are deleted for good.'
  it.each<
    [string, Parameters<typeof plan>[0] | null, boolean, { kept: boolean; text: string; adds: string | null } | null]
  >([
    ['no plan', null, true, null],
    ['only copies: nothing to keep', { copy: [3, 30] }, true, null],
    [
      'deletes, keeping on, the core did not say how much',
      { delete: [2, 20, 0] },
      true,
      { kept: true, text: kept, adds: null },
    ],
    [
      'replaces, keeping on, with what it adds',
      { update: [2, 2048], keepAdds: { files: 2, bytes: 2048 } },
      true,
      { kept: true, text: kept, adds: 'This sync adds 2 KB of kept data (2 files).' },
    ],
    [
      'deletes only the folder its moves leave empty: nothing added',
      { delete: [0, 0, 1], move: [4, 48], keepAdds: { files: 0, bytes: 0 } },
      true,
      { kept: true, text: kept, adds: null },
    ],
    ['deletes a folder, keeping off', { delete: [0, 0, 1] }, false, { kept: false, text: gone, adds: null }],
    ['files to verify may be replaced', { verify: [1, 10] }, false, { kept: false, text: gone, adds: null }],
  ])('%s', (_label, shape, keeps, expected) => {
    expect(keepNote(shape === null ? null : plan(shape), keeps)).toEqual(expected)
  })
})

describe('moves', () => {
  const GB = 1024 ** 3
  it.each<[string, [number, number], string | null]>([
    ['many files', [1204, 4.1 * GB], 'Moved 1,204 files · 4.1 GB not copied again'],
    ['one file', [1, 512], 'Moved 1 file · 512 B not copied again'],
    ['empty files still count', [3, 0], 'Moved 3 files · 0 B not copied again'],
    ['none: no tile', [0, 0], null],
  ])('tile: %s', (_name, [files, bytes], expected) => {
    expect(movedTile({ files, bytes })?.text ?? null).toBe(expected)
  })

  it('sums the moves of included plans only, and reads a plan from a core without moves as none', () => {
    const a = included('a', plan({ copy: [1, 10], move: [3, 3 * GB] }))
    const b = excluded('b', plan({ copy: [1, 10], move: [5, 5] }))
    const old = included('c', plan({ copy: [1, 10] }))
    const counts = reviewCounts([a, b, old])
    expect(counts.totals.move).toEqual({ files: 3, bytes: 3 * GB })
    // What moves is neither transferred nor deleted.
    expect(transferLine(counts)?.rest).toBe(' to transfer in 2 files.')
    expect(movedTile(counts.totals.move)?.text).toBe('Moved 3 files · 3 GB not copied again')
  })

  const moving = plan({
    copy: [1, 1],
    move: [2, 2],
    entries: [
      entry('Assets/Characters/Art/hero.png', 'move', { from: 'Assets/Art/hero.png' }),
      entry('Assets/new.txt', 'copy'),
      entry('Assets/Characters/Art/tree.png', 'move', { from: 'Assets/Art/tree.png' }),
    ],
  })

  it.each<[EntryKind, string, string[]]>([
    // kind, filter, the paths of the rows shown
    ['move', '', ['Assets/Characters/Art/hero.png', 'Assets/Characters/Art/tree.png']],
    ['all', '', ['Assets/Characters/Art/hero.png', 'Assets/new.txt', 'Assets/Characters/Art/tree.png']],
    ['copy', '', ['Assets/new.txt']],
    ['delete', '', []],
    // The old place matches as well as the new one.
    ['move', 'assets/art/', ['Assets/Characters/Art/hero.png', 'Assets/Characters/Art/tree.png']],
    ['all', 'characters', ['Assets/Characters/Art/hero.png', 'Assets/Characters/Art/tree.png']],
    ['move', 'TREE', ['Assets/Characters/Art/tree.png']],
    // Never across the end of one path and the start of the other.
    ['move', 'hero.pngassets', []],
  ])('tab %s, filter "%s"', (kind, filter, paths) => {
    expect(filterEntries(moving, kind, filter).rows.map((row) => row.path)).toEqual(paths)
  })

  it.each<[string, ReturnType<typeof plan>, number]>([
    ['the plan’s own count', moving, 2],
    ['a core without moves', plan({ copy: [1, 1] }), 0],
    ['a cut list counts what was not loaded', plan({ move: [40, 40], entriesTruncated: true }), 40],
  ])('Moved tab count: %s', (_name, p, count) => {
    expect(kindCount(p, 'move')).toBe(count)
  })

  it('says how many moves a cut list did not load', () => {
    const cut = plan({ move: [40, 40], entriesTruncated: true, entries: [entry('b', 'move', { from: 'a' })] })
    expect(isCapped(cut, 'move')).toBe(true)
    expect(entriesFooter(cut, 'move', filterEntries(cut, 'move', '')).capped).toBe('1 of 40 loaded (list capped)')
  })

  it.each<[string, Array<[number, boolean]>, boolean]>([
    // each move loaded: [bytes, moved whole as a folder]
    ['one folder holds every moved file', [[40, true]], false],
    [
      'a folder and a file hold them all',
      [
        [30, true],
        [10, false],
      ],
      false,
    ],
    ['a folder loaded, a file cut', [[30, true]], true],
  ])('a cut list with folders moved whole: %s', (_name, loaded, capped) => {
    const cut = plan({
      move: [40, 40],
      entriesTruncated: true,
      entries: loaded.map(([size, isDir], i) => entry(`b${i}`, 'move', { from: `a${i}`, size, isDir })),
    })
    expect(isCapped(cut, 'move')).toBe(capped)
  })
})
