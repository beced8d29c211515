import { describe, expect, it, vi } from 'vitest'
import type { BatchResults } from '../results/batch-results'
import { batchResponses } from './batch-responses'
import { batch, item, massDeletion, plan } from '../batch/test-fixtures'

function setup() {
  const log: string[] = []
  const results: BatchResults = {
    onFinished: vi.fn(() => void log.push('results finished')),
    onScanFailed: vi.fn((id: string) => void log.push(`results scan failed ${id}`)),
    onScanCancelled: vi.fn(() => void log.push('results scan cancelled')),
    onFailed: vi.fn(() => void log.push('results failed')),
  }
  const responses = batchResponses({
    toasts: {
      info: (title, description) => void log.push(`info ${title}${description ? `: ${description}` : ''}`),
      warning: (title, description) => void log.push(`warning ${title}: ${description}`),
      error: (title, description) => void log.push(`error ${title}: ${description}`),
    },
    refresh: () => void log.push('refresh'),
    results: () => results,
  })
  return { responses, log, results }
}

describe('main screen responses to the batch', () => {
  it.each([
    [
      { autoSync: false, previewShown: true },
      ['info Scan cancelled: Showing the projects that finished scanning.', 'results scan cancelled'],
    ],
    [{ autoSync: true, previewShown: false }, ['info Scan cancelled', 'refresh', 'results scan cancelled']],
    [{ autoSync: false, previewShown: false }, ['info Scan cancelled', 'refresh', 'results scan cancelled']],
  ])('a cancelled scan %o', (event, expected) => {
    const { responses, log, results } = setup()
    responses.onScanCancelled(event)
    expect(log).toEqual(expected)
    expect(results.onScanCancelled).toHaveBeenCalledWith(event)
  })

  it('a failed batch shows the error, refreshes and lets the results skip the shut-down', () => {
    const { responses, log } = setup()
    responses.onFailed('The disk is gone')
    expect(log).toEqual(['error Something went wrong: The disk is gone', 'refresh', 'results failed'])
  })

  it('hands a finished batch and a failed scan to the results', () => {
    const { responses, log, results } = setup()
    const state = batch({ phase: 'report' })
    responses.onScanFailed('a')
    responses.onFinished(state)
    expect(log).toEqual(['results scan failed a', 'results finished'])
    expect(results.onFinished).toHaveBeenCalledWith(state)
  })

  it.each([
    [
      [item({ name: 'Game', plan: plan({ massDeletion: massDeletion({ deleteFiles: 1_200, targetFiles: 1_250 }) }) })],
      'warning Sync held for review: “Game” would delete 1,200 files of the 1,250 in its target. Check it before syncing.',
    ],
    [
      [
        item({ projectId: 'a', plan: plan({ massDeletion: massDeletion() }) }),
        item({ projectId: 'b', plan: plan({ massDeletion: massDeletion() }) }),
      ],
      'warning Sync held for review: 2 projects would delete most of their targets. Check them before syncing.',
    ],
  ])('says why a batch started "now" shows the review (%#)', (held, expected) => {
    const { responses, log } = setup()
    responses.onSyncHeld(held)
    expect(log).toEqual([expected])
  })
})
