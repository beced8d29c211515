// Listeners for a plain-TypeScript state holder, and a value gathered once
// per run that every reader shares (shown with a stand-in until then).

export interface Listeners {
  subscribe(listener: () => void): () => void
  notify(): void
  // Forgets every listener (the holder is disposed).
  clear(): void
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
    clear() {
      listeners.clear()
    },
  }
}

export interface SharedValue<T> {
  get(): T
  subscribe(listener: () => void): () => void
  // Gathers the first time; a second call joins the first, later ones
  // reuse its answer.
  load(): Promise<T>
}

// `gather` receives the stand-in and answers the value to keep; it should
// not reject (a rejection keeps the stand-in).
export function createSharedValue<T>(initial: T, gather: (current: T) => Promise<T>): SharedValue<T> {
  let value = initial
  let gathering: Promise<T> | null = null
  const listeners = createListeners()
  return {
    get: () => value,
    subscribe: listeners.subscribe,
    load() {
      gathering ??= gather(value).then(
        (gathered) => {
          value = gathered
          listeners.notify()
          return value
        },
        () => value,
      )
      return gathering
    },
  }
}
