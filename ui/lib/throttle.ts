// Fewer notifications from a busy store: the first change is passed on at
// once, later ones within `intervalMs` are folded into one at its end.
export type Subscribe = (listener: () => void) => () => void

export function throttledSubscribe(subscribe: Subscribe, intervalMs: number): Subscribe {
  return (listener) => {
    let timer: ReturnType<typeof setTimeout> | null = null
    let pending = false
    const flush = () => {
      timer = null
      if (!pending) return
      pending = false
      timer = setTimeout(flush, intervalMs)
      listener()
    }
    const unsubscribe = subscribe(() => {
      if (timer !== null) {
        pending = true
        return
      }
      timer = setTimeout(flush, intervalMs)
      listener()
    })
    return () => {
      if (timer !== null) clearTimeout(timer)
      unsubscribe()
    }
  }
}
