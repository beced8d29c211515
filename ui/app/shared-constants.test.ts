import { expect, it } from 'vitest'
import { WORK_COST_PER_OPERATION } from '../batch/batch-state'
import { threadsDescription } from '../settings/threads'
import { NEVER_SYNCED_FOLDERS } from '../lib/folder-names'
import { PRODUCT } from '../lib/product'
import {
  AUTOMATIC_THREAD_CAP,
  DEFAULT_APP_SETTINGS,
  KEEP_DAYS_LIMITS,
  KEEP_RUNS_LIMITS,
  MAX_CHOSEN_THREADS,
  THREAD_CHOICES,
} from '../lib/records'
import { readContract } from '../lib/testing/contracts'

interface Constants {
  productName: string
  workCostPerOperation: number
  maxThreads: number
  automaticThreadCap: number
  neverSyncedFolders: string[]
  keepRuns: { min: number; max: number; default: number }
  keepDays: { min: number; max: number; default: number }
}

// The core's tests compare its constants with the same table.
it("the values shared with the core are the shared table's", () => {
  const shared = readContract<Constants>('constants.json')
  expect(PRODUCT.name).toBe(shared.productName)
  expect(WORK_COST_PER_OPERATION).toBe(shared.workCostPerOperation)
  expect(MAX_CHOSEN_THREADS).toBe(shared.maxThreads)
  expect(Math.max(...THREAD_CHOICES)).toBe(shared.maxThreads)
  expect(AUTOMATIC_THREAD_CAP).toBe(shared.automaticThreadCap)
  expect(threadsDescription(DEFAULT_APP_SETTINGS, 8)).toContain(`at most ${shared.automaticThreadCap} `)
  expect(NEVER_SYNCED_FOLDERS).toEqual(shared.neverSyncedFolders)
  expect(KEEP_RUNS_LIMITS).toEqual(shared.keepRuns)
  expect(KEEP_DAYS_LIMITS).toEqual(shared.keepDays)
  expect([DEFAULT_APP_SETTINGS.keepRuns, DEFAULT_APP_SETTINGS.keepDays]).toEqual([
    shared.keepRuns.default,
    shared.keepDays.default,
  ])
})
