import { describe, expect, it, vi } from 'vitest'
import type { BatchState } from '../batch/batch-state'
import { createBatchResults } from './batch-results'
import type { ShutdownController } from './shutdown-controller'
import { ended, project, report } from './test-items'

const NOW = 1_700_000_000_000

function setup(armed: boolean) {
  const earlier = {
    finishedAt: 1,
    outcome: 'success',
    durationMs: 9,
    bytesWritten: 9,
    filesWritten: 9,
    deleted: 9,
    errorCount: 0,
  } as const
  let projects = ['a', 'b', 'game'].map((id) => project(id, earlier))
  const log: string[] = []
  const shutdown = {
    start: vi.fn(() => void log.push('countdown')),
    skip: vi.fn((reason: string) => void log.push(`skip: ${reason}`)),
  }
  const refresh = vi.fn()
  const results = createBatchResults({
    now: () => NOW,
    updateProjects: (update) => {
      projects = update(projects)
    },
    refresh,
    shutDownAfter: () => armed,
    shutdown: shutdown as unknown as ShutdownController,
    toasts: { show: (t) => void log.push(`${t.kind} ${t.title}: ${t.description}`) },
  })
  return { results, log, refresh, shutdown, projects: () => projects }
}

describe('a finished batch', () => {
  it.each<{ name: string; state: BatchState; armed: boolean; log: string[] }>([
    {
      name: 'synced and in sync: 2 projects in sync, then the countdown',
      state: report([ended.synced('a'), ended.inSync('b')]),
      armed: true,
      log: ['success 2 projects in sync: 4 files written, 4 items deleted in 1.5s.', 'countdown'],
    },
    {
      name: 'an only scan that failed: Sync failed and no shut-down',
      state: report([ended.scanFailed('game')], { autoSync: true, syncStartedAt: null }),
      armed: true,
      log: ['error Sync failed: See the report for details.', 'skip: the scan of \u201cGAME\u201d failed'],
    },
    {
      name: 'synced and skipped: warnings, shut-down skipped for the skipped one',
      state: report([ended.synced('a'), ended.skipped('game')]),
      armed: true,
      log: [
        'warning Synced with warnings: 1 project skipped. See the report.',
        'skip: \u201cGAME\u201d was skipped (Source folder not found)',
      ],
    },
    {
      name: 'a cancelled scan in a preview batch, then synced',
      state: report([ended.synced('a'), ended.scanCancelled('b')]),
      armed: true,
      log: ['info Sync cancelled: Some targets are only partially synced.', 'skip: the sync was cancelled'],
    },
    {
      name: 'scan warnings: a warning first, then the countdown',
      state: report([ended.synced('a', {}, ['Skipped link: Assets/l'])]),
      armed: true,
      log: [
        'warning Synced with warnings: Some paths were skipped during the scan. See the report.',
        'warning Shutting down despite warnings: Some paths were skipped during the scan (see the report). Cancel the shutdown to review them.',
        'countdown',
      ],
    },
    {
      name: 'not armed: only the toast',
      state: report([ended.synced('a')]),
      armed: false,
      log: ['success Sync complete: 4 files written, 4 items deleted in 1.5s.'],
    },
  ])('$name', ({ state, armed, log }) => {
    const run = setup(armed)
    run.results.onFinished(state)
    expect(run.log).toEqual(log)
    expect(run.refresh).toHaveBeenCalledTimes(1)
  })

  it('records the last runs it has and leaves the others alone', () => {
    const run = setup(false)
    run.results.onFinished(report([ended.synced('a'), ended.excluded('b'), ended.scanFailed('game')]))
    const [a, b, game] = run.projects()
    expect(a.lastRun).toMatchObject({ finishedAt: NOW, outcome: 'success', filesWritten: 4 })
    expect(b.lastRun?.finishedAt).toBe(1)
    expect(game.lastRun).toEqual({
      finishedAt: NOW,
      outcome: 'failed',
      durationMs: 0,
      bytesWritten: 0,
      filesWritten: 0,
      deleted: 0,
      errorCount: 1,
    })
  })

  it('records a failed scan at once', () => {
    const run = setup(false)
    run.results.onScanFailed('b')
    expect(run.projects()[1].lastRun).toMatchObject({ finishedAt: NOW, outcome: 'failed', errorCount: 1 })
    expect(run.projects()[0].lastRun?.finishedAt).toBe(1)
  })
})

describe('a batch that ends without a report', () => {
  it.each([
    {
      name: 'scan cancelled, batch started now',
      call: 'scan',
      autoSync: true,
      previewShown: false,
      log: ['skip: the scan was cancelled'],
    },
    { name: 'scan cancelled, preview shown', call: 'scan', autoSync: false, previewShown: true, log: [] },
    { name: 'scan cancelled before any preview', call: 'scan', autoSync: false, previewShown: false, log: [] },
    { name: 'the run failed', call: 'failed', autoSync: false, previewShown: false, log: ['skip: the run failed'] },
  ])('$name', ({ call, autoSync, previewShown, log }) => {
    const armed = setup(true)
    const idle = setup(false)
    for (const run of [armed, idle]) {
      if (call === 'scan') run.results.onScanCancelled({ autoSync, previewShown })
      else run.results.onFailed()
    }
    expect(armed.log).toEqual(log)
    expect(idle.log).toEqual([])
  })
})
