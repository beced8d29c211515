import { describe, expect, it } from 'vitest'
import {
  type AppSettings,
  type SyncScope,
  displayName,
  effectiveThreadCount,
  folderName,
  isScopeEmpty,
  normalizeAppSettings,
  normalizeScope,
  projectForStorage,
  repairLastRun,
  repairProject,
  scopesEqual,
  threadsArgument,
} from './records'

const defaultScope: SyncScope = { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] }
const fixedId = () => 'fresh-id'

describe('scope normalisation', () => {
  it.each<[string, string[], string[]]>([
    [
      'drops bad, never-synced and repeated names',
      ['  Assets ', 'assets', 'Library', 'Foo~', 'Bar.', 'a/b', '..'],
      ['Assets'],
    ],
    ['keeps the first spelling and the order', ['Packages', 'Assets', 'PACKAGES'], ['Packages', 'Assets']],
    ['never-synced names in any letter case', ['library', 'TEMP', 'Logs', 'OBJ', '.Git', '.VS', '.utmp'], []],
    ['backslash, dot, empty and blank names', ['a\\b', '.', '', '   ', 'x\t'], ['x']],
    ['a name merely containing a never-synced word stays', ['LibraryExtras', 'My.Temp'], ['LibraryExtras', 'My.Temp']],
    ['unicode names compared without letter case', ['Ärger', 'ärger'], ['Ärger']],
  ])('%s', (_label, folders, expected) => {
    expect(normalizeScope({ includeRootFiles: false, folders })).toEqual({
      includeRootFiles: false,
      folders: expected,
    })
  })

  it('keeps includeRootFiles and does not change its argument', () => {
    const scope = { includeRootFiles: true, folders: [' Assets'] }
    expect(normalizeScope(scope)).toEqual({ includeRootFiles: true, folders: ['Assets'] })
    expect(scope.folders).toEqual([' Assets'])
  })
})

describe('scope equality and emptiness', () => {
  it.each<[string, SyncScope, SyncScope, boolean]>([
    ['same', defaultScope, { ...defaultScope }, true],
    [
      'order and letter case ignored',
      defaultScope,
      { includeRootFiles: true, folders: ['projectsettings', 'ASSETS', 'Packages'] },
      true,
    ],
    ['root files differ', defaultScope, { ...defaultScope, includeRootFiles: false }, false],
    ['one folder fewer', defaultScope, { includeRootFiles: true, folders: ['Assets', 'Packages'] }, false],
    [
      'same length, other folder',
      defaultScope,
      { includeRootFiles: true, folders: ['Assets', 'Packages', 'Plugins'] },
      false,
    ],
    ['both empty', { includeRootFiles: false, folders: [] }, { includeRootFiles: false, folders: [] }, true],
  ])('%s', (_label, a, b, equal) => {
    expect(scopesEqual(a, b)).toBe(equal)
    expect(scopesEqual(b, a)).toBe(equal)
  })

  it.each<[SyncScope, boolean]>([
    [{ includeRootFiles: false, folders: [] }, true],
    [{ includeRootFiles: true, folders: [] }, false],
    [{ includeRootFiles: false, folders: ['Assets'] }, false],
  ])('isScopeEmpty(%j) is %s', (scope, empty) => {
    expect(isScopeEmpty(scope)).toBe(empty)
  })
})

describe('folder names and displayed names', () => {
  it.each<[string, string]>([
    ['C:\\Game', 'Game'],
    ['C:\\Game\\', 'Game'],
    ['/home/me/Game//', 'Game'],
    ['  /srv/Proj  ', 'Proj'],
    ['\\\\server\\share', 'share'],
    ['/', '/'],
    ['\\\\', '/'],
    ['   ', ''],
    ['Game', 'Game'],
  ])('folderName(%j) is %j', (path, name) => {
    expect(folderName(path)).toBe(name)
  })

  it.each<[string, string | null, string]>([
    ['  Mine ', '/x/Game', 'Mine'],
    ['   ', '/x/Game', 'Game'],
    ['', null, 'Untitled project'],
    ['', '   ', 'Untitled project'],
  ])('displayName(%j, %j) is %j', (name, source, shown) => {
    expect(displayName({ name, source })).toBe(shown)
  })
})

describe('last-run repair', () => {
  const good = {
    finishedAt: 1700000000000,
    outcome: 'partial',
    durationMs: 1200,
    bytesWritten: 10,
    filesWritten: 2,
    deleted: 1,
    errorCount: 3,
  }
  it.each<[string, unknown, unknown]>([
    ['a complete record is kept', good, good],
    ['an unknown outcome reads as null', { ...good, outcome: 'skipped' }, null],
    ['a missing finishedAt reads as null', { ...good, finishedAt: undefined }, null],
    ['a string finishedAt reads as null', { ...good, finishedAt: '1700000000000' }, null],
    ['a string count reads as 0', { ...good, durationMs: '12' }, { ...good, durationMs: 0 }],
    [
      'missing and non-finite counts read as 0',
      { finishedAt: 5, outcome: 'success', bytesWritten: null, deleted: Infinity },
      { finishedAt: 5, outcome: 'success', durationMs: 0, bytesWritten: 0, filesWritten: 0, deleted: 0, errorCount: 0 },
    ],
    ['an array reads as null', [good], null],
    ['null stays null', null, null],
  ])('%s', (_label, stored, expected) => {
    expect(repairLastRun(stored)).toEqual(expected)
  })

  it('writes its fields in the fixed order and drops unknown ones', () => {
    const repaired = repairLastRun({ errorCount: 0, extra: 1, outcome: 'success', finishedAt: 1 })
    expect(Object.keys(repaired!)).toEqual([
      'finishedAt',
      'outcome',
      'durationMs',
      'bytesWritten',
      'filesWritten',
      'deleted',
      'errorCount',
    ])
  })
})

describe('project record repair', () => {
  const scope = { includeRootFiles: false, folders: ['Assets'] }
  const complete = {
    id: 'a',
    name: 'Game',
    source: '/src',
    target: '/dst',
    scope,
    targetAck: true,
    lastRun: null,
  }

  it.each<[string, unknown, Record<string, unknown>, boolean]>([
    ['a complete record is kept', complete, complete, false],
    ['blank folders read as null', { ...complete, source: '  ', target: '' }, { source: null, target: null }, false],
    ['non-string folders read as null', { ...complete, source: 3, target: {} }, { source: null, target: null }, false],
    [
      'a missing name comes from the source',
      { ...complete, name: undefined, source: 'C:\\Work\\Game\\' },
      { name: 'Game', source: 'C:\\Work\\Game\\' },
      false,
    ],
    [
      'a missing name without source is empty',
      { ...complete, name: 7, source: null },
      { name: '', source: null },
      false,
    ],
    ['an empty name is kept as it is', { ...complete, name: '' }, { name: '' }, false],
    ['a missing id gets a fresh one', { ...complete, id: undefined }, { id: 'fresh-id' }, true],
    ['an empty id gets a fresh one', { ...complete, id: '' }, { id: 'fresh-id' }, true],
    ['a numeric id gets a fresh one', { ...complete, id: 12 }, { id: 'fresh-id' }, true],
    ['only a literal true acknowledges', { ...complete, targetAck: 'true' }, { targetAck: false }, false],
    [
      'an invalid scope becomes the default',
      { ...complete, scope: { folders: ['X'] } },
      { scope: defaultScope },
      false,
    ],
    [
      'scope folders that are not all strings make it invalid',
      { ...complete, scope: { includeRootFiles: true, folders: ['X', 1] } },
      { scope: defaultScope },
      false,
    ],
    [
      'a valid scope is normalised',
      { ...complete, scope: { includeRootFiles: true, folders: [' X ', 'Library', 'x'] } },
      { scope: { includeRootFiles: true, folders: ['X'] } },
      false,
    ],
    ['a broken last run reads as null', { ...complete, lastRun: { outcome: 'success' } }, { lastRun: null }, false],
    ['keeping turned off stays off', { ...complete, keep: false }, { keep: false }, false],
    ['keeping reads as on unless stored as false', { ...complete, keep: 'no' }, {}, false],
    [
      'a daily schedule is kept',
      { ...complete, schedule: { kind: 'daily', time: '02:30', onlyWhenTargetPresent: true } },
      { schedule: { kind: 'daily', time: '02:30', onlyWhenTargetPresent: true } },
      false,
    ],
    [
      'a schedule every N hours is kept, the option read as false unless true',
      { ...complete, schedule: { kind: 'hours', everyHours: 6, onlyWhenTargetPresent: 'yes' } },
      { schedule: { kind: 'hours', everyHours: 6, onlyWhenTargetPresent: false } },
      false,
    ],
    [
      'a log-in schedule drops fields it does not use',
      { ...complete, schedule: { kind: 'login', time: '01:00', onlyWhenTargetPresent: false } },
      { schedule: { kind: 'login', onlyWhenTargetPresent: false } },
      false,
    ],
    ['off is stored as no schedule', { ...complete, schedule: { kind: 'off' } }, {}, false],
    ['a time out of range is off', { ...complete, schedule: { kind: 'daily', time: '24:00' } }, {}, false],
    ['a minute out of range is off', { ...complete, schedule: { kind: 'daily', time: '10:60' } }, {}, false],
    ['a time not as HH:MM is off', { ...complete, schedule: { kind: 'daily', time: '2:30' } }, {}, false],
    [
      'hours that do not divide the day are off',
      { ...complete, schedule: { kind: 'hours', everyHours: 5 } },
      {},
      false,
    ],
    ['an unknown kind is off', { ...complete, schedule: { kind: 'weekly', time: '02:00' } }, {}, false],
    ['a schedule that is not an object is off', { ...complete, schedule: 'daily' }, {}, false],
  ])('%s', (_label, stored, expectedFields, freshId) => {
    const repaired = repairProject(stored, defaultScope, fixedId)
    expect(repaired).not.toBeNull()
    expect(repaired!.project).toEqual({ ...complete, ...expectedFields })
    expect(repaired!.freshId).toBe(freshId)
  })

  it.each([[1], [null], ['text'], [[complete]], [true]])('drops the element %j', (stored) => {
    expect(repairProject(stored, defaultScope, fixedId)).toBeNull()
  })

  it("never shares the default scope's folder list", () => {
    const repaired = repairProject({ id: 'x' }, defaultScope, fixedId)!.project
    repaired.scope.folders.push('Other')
    expect(defaultScope.folders).toEqual(['Assets', 'Packages', 'ProjectSettings'])
  })

  it('stores fields in the fixed order with a normalised scope', () => {
    const stored = projectForStorage({
      lastRun: null,
      targetAck: false,
      scope: { folders: ['A', 'a'], includeRootFiles: true },
      target: null,
      source: null,
      name: 'n',
      id: 'i',
    })
    expect(JSON.stringify(stored)).toBe(
      '{"id":"i","name":"n","source":null,"target":null,"scope":{"includeRootFiles":true,"folders":["A"]},"targetAck":false,"lastRun":null}',
    )
  })

  it('stores a schedule after the other fields, and loads it back unchanged', () => {
    const schedule = { kind: 'daily', time: '23:59', onlyWhenTargetPresent: true } as const
    const record = { ...complete, keep: false as const, schedule }
    const stored = projectForStorage(record)
    expect(Object.keys(stored).slice(-2)).toEqual(['keep', 'schedule'])
    const reread = repairProject(JSON.parse(JSON.stringify(stored)), defaultScope, fixedId)!.project
    expect(reread).toEqual(record)
  })
})

describe('app settings normalisation', () => {
  const defaults: AppSettings = { multiThreaded: true, threads: 'auto', theme: 'system', keepRuns: 5, keepDays: 30 }
  it.each<[string, unknown, AppSettings]>([
    ['threads 7 stays (an extra choice)', { threads: 7 }, { ...defaults, threads: 7 }],
    ['threads 1 reads as 2', { threads: 1 }, { ...defaults, threads: 2 }],
    ['threads 50 reads as 32', { threads: 50 }, { ...defaults, threads: 32 }],
    ['threads 12.6 reads as 13', { threads: 12.6 }, { ...defaults, threads: 13 }],
    ['threads -3 reads as 2', { threads: -3 }, { ...defaults, threads: 2 }],
    ['threads "8" reads as auto', { threads: '8' }, defaults],
    ['threads NaN reads as auto', { threads: NaN }, defaults],
    ['threads Infinity reads as auto', { threads: Infinity }, defaults],
    ['theme "blue" reads as system', { theme: 'blue' }, defaults],
    ['theme dark stays', { theme: 'dark' }, { ...defaults, theme: 'dark' }],
    ['multiThreaded "false" reads as true', { multiThreaded: 'false' }, defaults],
    ['multiThreaded false stays', { multiThreaded: false }, { ...defaults, multiThreaded: false }],
    ['keepRuns 12 stays', { keepRuns: 12 }, { ...defaults, keepRuns: 12 }],
    ['keepRuns 0 reads as 1', { keepRuns: 0 }, { ...defaults, keepRuns: 1 }],
    ['keepRuns 5000 reads as 1000', { keepRuns: 5000 }, { ...defaults, keepRuns: 1000 }],
    ['keepRuns 2.5 reads as 3', { keepRuns: 2.5 }, { ...defaults, keepRuns: 3 }],
    ['keepRuns "9" reads as 5', { keepRuns: '9' }, defaults],
    ['keepDays 0 reads as 1', { keepDays: 0 }, { ...defaults, keepDays: 1 }],
    ['keepDays 4000 reads as 3650', { keepDays: 4000 }, { ...defaults, keepDays: 3650 }],
    ['keepDays null reads as 30', { keepDays: null }, defaults],
    ['an array reads as all defaults', [{ theme: 'dark' }], defaults],
    ['null reads as all defaults', null, defaults],
    ['a string reads as all defaults', 'dark', defaults],
    [
      'unknown fields are dropped',
      { multiThreaded: false, threads: 4, theme: 'light', extra: 1 },
      { multiThreaded: false, threads: 4, theme: 'light', keepRuns: 5, keepDays: 30 },
    ],
  ])('%s', (_label, stored, expected) => {
    const normalised = normalizeAppSettings(stored)
    expect(normalised).toEqual(expected)
    expect(Object.keys(normalised)).toEqual(['multiThreaded', 'threads', 'theme', 'keepRuns', 'keepDays'])
  })
})

describe('threads argument and effective thread count', () => {
  it.each<[AppSettings, number | null]>([
    [{ multiThreaded: false, threads: 8, theme: 'system', keepRuns: 5, keepDays: 30 }, 1],
    [{ multiThreaded: false, threads: 'auto', theme: 'system', keepRuns: 5, keepDays: 30 }, 1],
    [{ multiThreaded: true, threads: 'auto', theme: 'system', keepRuns: 5, keepDays: 30 }, null],
    [{ multiThreaded: true, threads: 12, theme: 'system', keepRuns: 5, keepDays: 30 }, 12],
  ])('threadsArgument(%j) is %j', (settings, argument) => {
    expect(threadsArgument(settings)).toBe(argument)
  })

  it.each<[number | null, { autoThreads: number; maxThreads?: number }, number]>([
    [null, { autoThreads: 6, maxThreads: 32 }, 6],
    [12, { autoThreads: 6, maxThreads: 8 }, 8],
    [12, { autoThreads: 6, maxThreads: 0 }, 12],
    [40, { autoThreads: 6 }, 32],
    [0, { autoThreads: 6, maxThreads: 32 }, 1],
    [1, { autoThreads: 6, maxThreads: 32 }, 1],
  ])('effectiveThreadCount(%j, %j) is %j', (argument, info, count) => {
    expect(effectiveThreadCount(argument, info)).toBe(count)
  })
})
