// The listeners of a small store: subscribe returns the way to leave, and
// notify calls every listener subscribed at that moment.
//
// Exports (stable): Listeners, createListeners()
export interface Listeners {
  subscribe(listener: () => void): () => void
  notify(): void
}

export function createListeners(): Listeners {
  const listeners = new Set<() => void>()
  return {
    subscribe(listener) {
      listeners.add(listener)
      return () => {
        listeners.delete(listener)
      }
    },
    notify() {
      for (const listener of [...listeners]) listener()
    },
  }
}
