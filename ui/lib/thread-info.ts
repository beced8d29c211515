// What the core tells about threads (logical CPUs, the automatic count and
// the largest fixed count), asked once per run and shared by every reader.
// Until it arrives, and when asking fails, a fallback from what the page
// can see stands in.
import { threadInfo as askThreadInfo } from './client'
import type { ThreadInfo } from './client/types'
import { MAX_CHOSEN_THREADS } from './records'
import { type SharedValue, createSharedValue } from './shared-value'

const AUTO_THREADS_CAP = 16

export function fallbackThreadInfo(hardwareConcurrency: unknown): ThreadInfo {
  const seen =
    typeof hardwareConcurrency === 'number' && Number.isFinite(hardwareConcurrency)
      ? Math.floor(hardwareConcurrency)
      : 0
  const logicalCpus = Math.max(1, seen)
  return { logicalCpus, autoThreads: Math.min(AUTO_THREADS_CAP, logicalCpus), maxThreads: MAX_CHOSEN_THREADS }
}

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0
}

function isThreadInfo(value: unknown): value is ThreadInfo {
  if (typeof value !== 'object' || value === null) return false
  const { logicalCpus, autoThreads, maxThreads } = value as Record<string, unknown>
  return isCount(logicalCpus) && isCount(autoThreads) && autoThreads >= 1 && isCount(maxThreads)
}

export type ThreadInfoSource = SharedValue<ThreadInfo>

export interface ThreadInfoDeps {
  ask(): Promise<unknown>
  hardwareConcurrency(): unknown
}

export function createThreadInfoSource(deps: ThreadInfoDeps): ThreadInfoSource {
  return createSharedValue(fallbackThreadInfo(deps.hardwareConcurrency()), async (fallback) => {
    try {
      const answer = await deps.ask()
      if (!isThreadInfo(answer)) throw new Error(`not thread information: ${JSON.stringify(answer)}`)
      return { logicalCpus: answer.logicalCpus, autoThreads: answer.autoThreads, maxThreads: answer.maxThreads }
    } catch (error) {
      console.warn('Could not get the thread info:', error)
      return fallback
    }
  })
}

let page: ThreadInfoSource | null = null

export function pageThreadInfo(): ThreadInfoSource {
  page ??= createThreadInfoSource({
    ask: askThreadInfo,
    hardwareConcurrency: () => (typeof navigator === 'undefined' ? undefined : navigator.hardwareConcurrency),
  })
  return page
}
