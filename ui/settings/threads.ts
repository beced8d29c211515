// The thread controls of the "Sync" section: the drop-down's choices, the
// row's description and the count the next scan or sync will use.
import type { ThreadInfo } from '../lib/client/types'
import {
  AUTOMATIC_THREAD_CAP,
  type AppSettings,
  THREAD_CHOICES,
  type ThreadsSetting,
  effectiveThreadCount,
  threadsArgument,
} from '../lib/records'

export interface ThreadChoice {
  // The drop-down's value: "auto" or the number as text.
  value: string
  label: string
}

export function threadsValue(threads: ThreadsSetting): string {
  return String(threads)
}

export function threadsFromValue(value: string): ThreadsSetting {
  return value === 'auto' ? 'auto' : Number(value)
}

export function autoChoice(autoThreads: number): ThreadChoice {
  return { value: 'auto', label: `Auto (${autoThreads} on this PC)` }
}

// The offered counts, plus a stored count that is not among them in its
// sorted place.
export function numberChoices(current: ThreadsSetting): ThreadChoice[] {
  const counts = new Set(THREAD_CHOICES)
  if (typeof current === 'number') counts.add(current)
  return [...counts].sort((a, b) => a - b).map((n) => ({ value: String(n), label: `${n} threads` }))
}

export function threadsDescription(settings: AppSettings, autoThreads: number): string {
  if (!settings.multiThreaded) return 'One thread while multi-threaded sync is off.'
  if (settings.threads === 'auto')
    return `Auto uses one thread per logical CPU, at most ${AUTOMATIC_THREAD_CAP} (${autoThreads} on this PC).`
  return `${settings.threads} files are scanned, copied, verified or deleted at the same time.`
}

// The count the next scan or sync will really use.
export function effectiveThreads(settings: AppSettings, info: ThreadInfo): number {
  return effectiveThreadCount(threadsArgument(settings), info)
}
