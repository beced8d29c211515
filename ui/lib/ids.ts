// Project identifiers. A random UUID where the page may make one; pages that
// are not a secure context (the window's custom scheme may not be one) have no
// crypto.randomUUID, so they fall back to time plus random characters.

export interface IdSources {
  randomUUID?: () => string
  now: () => number
  random: () => number // uniform in [0, 1)
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz'

function cryptoRandom(): number {
  const c = globalThis.crypto
  if (c && typeof c.getRandomValues === 'function') {
    const word = new Uint32Array(1)
    c.getRandomValues(word)
    return word[0] / 0x1_0000_0000
  }
  return Math.random()
}

function defaultSources(): IdSources {
  const c = globalThis.crypto
  return {
    randomUUID: c && typeof c.randomUUID === 'function' ? () => c.randomUUID() : undefined,
    now: () => Date.now(),
    random: cryptoRandom,
  }
}

// "p-" + the time in base 36 + "-" + 8 random base-36 characters.
export function fallbackId(now: number, random: () => number): string {
  let tail = ''
  for (let i = 0; i < 8; i++) tail += BASE36[Math.min(35, Math.floor(random() * 36))]
  return `p-${Math.floor(now).toString(36)}-${tail}`
}

export function newId(sources: IdSources = defaultSources()): string {
  if (sources.randomUUID) {
    try {
      return sources.randomUUID()
    } catch {
      // Some engines expose the function but refuse outside a secure context.
    }
  }
  return fallbackId(sources.now(), sources.random)
}
