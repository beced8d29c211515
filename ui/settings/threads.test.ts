import { describe, expect, it } from 'vitest'
import type { AppSettings } from '../lib/records'
import {
  autoChoice,
  effectiveThreads,
  numberChoices,
  threadsDescription,
  threadsFromValue,
  threadsValue,
} from './threads'

const settings = (patch: Partial<AppSettings>): AppSettings => ({
  multiThreaded: true,
  threads: 'auto',
  theme: 'system',
  keepRuns: 5,
  keepDays: 30,
  ...patch,
})

describe('the threads drop-down', () => {
  it.each<[string, AppSettings['threads'], number[]]>([
    ['auto lists the offered counts', 'auto', [2, 4, 6, 8, 12, 16, 24, 32]],
    ['an offered count is listed once', 8, [2, 4, 6, 8, 12, 16, 24, 32]],
    ['a stored 10 sits between 8 and 12', 10, [2, 4, 6, 8, 10, 12, 16, 24, 32]],
    ['a stored 3 sits between 2 and 4', 3, [2, 3, 4, 6, 8, 12, 16, 24, 32]],
    ['a stored 31 sits before 32', 31, [2, 4, 6, 8, 12, 16, 24, 31, 32]],
  ])('%s', (_, current, counts) => {
    const choices = numberChoices(current)
    expect(choices.map((c) => c.value)).toEqual(counts.map(String))
    expect(choices.map((c) => c.label)).toEqual(counts.map((n) => `${n} threads`))
  })

  it('names the automatic count of this computer', () => {
    expect(autoChoice(6)).toEqual({ value: 'auto', label: 'Auto (6 on this PC)' })
  })

  it.each<AppSettings['threads']>(['auto', 2, 10, 32])(
    '%j survives the trip through the drop-down value',
    (threads) => {
      expect(threadsFromValue(threadsValue(threads))).toBe(threads)
    },
  )
})

describe('the threads description', () => {
  it.each<[Partial<AppSettings>, string]>([
    [{ multiThreaded: false, threads: 8 }, 'One thread while multi-threaded sync is off.'],
    [{ threads: 'auto' }, 'Auto uses one thread per logical CPU, at most 16 (6 on this PC).'],
    [{ threads: 10 }, '10 files are scanned, copied, verified or deleted at the same time.'],
  ])('%j reads %j', (patch, text) => {
    expect(threadsDescription(settings(patch), 6)).toBe(text)
  })
})

describe('effective threads', () => {
  const info = { logicalCpus: 12, autoThreads: 12, maxThreads: 32 }
  it.each<[string, Partial<AppSettings>, { logicalCpus: number; autoThreads: number; maxThreads: number }, number]>([
    ['auto is the core automatic count', { threads: 'auto' }, info, 12],
    ['multi-threading off is one thread whatever is chosen', { multiThreaded: false, threads: 24 }, info, 1],
    ['a fixed count is used as it is', { threads: 24 }, info, 24],
    ['a fixed count above the core maximum is capped', { threads: 24 }, { ...info, maxThreads: 16 }, 16],
    ['no maximum from the core caps at 32', { threads: 32 }, { ...info, maxThreads: 0 }, 32],
  ])('%s', (_, patch, threadInfo, count) => {
    expect(effectiveThreads(settings(patch), threadInfo)).toBe(count)
  })
})
