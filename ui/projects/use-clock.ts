// The time the list's relative times are computed against, refreshed on a
// fixed interval so "5 min ago" does not go stale.
import { useEffect, useState } from 'react'

export const CLOCK_INTERVAL_MS = 30_000

export function useClock(intervalMs = CLOCK_INTERVAL_MS): number {
  const [now, setNow] = useState(() => Date.now())
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), intervalMs)
    return () => clearInterval(timer)
  }, [intervalMs])
  return now
}
