// The space kept runs use in the projects' targets, measured on disk with
// kept_space (one target after another), and clearing one target's kept
// runs. Projects that share a target count it once in the total.
import { errorText } from '../lib/client/errors'
import type { KeptSpace } from '../lib/client/types'
import { createListeners } from '../lib/shared-value'

export interface KeptSpaceClient {
  keptSpace(target: string): Promise<KeptSpace>
  clearKeptRuns(target: string, opId: number): Promise<void>
}

export interface KeptSpaceProject {
  id: string
  name: string
  target: string | null
}

export type Measure =
  { state: 'measuring' } | { state: 'ready'; space: KeptSpace } | { state: 'failed'; message: string }

export interface KeptSpaceRow {
  projectId: string
  name: string
  target: string
  measure: Measure
  clearing: boolean
}

export interface KeptSpaceState {
  rows: KeptSpaceRow[]
  // Over distinct targets; null until every target is measured.
  total: KeptSpace | null
}

export interface KeptSpaceModel {
  get(): KeptSpaceState
  subscribe(listener: () => void): () => void
  // Measures every project's target again.
  measure(projects: readonly KeptSpaceProject[]): void
  // Rejects with the core's refusal; the target is measured again either way.
  clear(projectId: string): Promise<void>
}

export function keptTotal(rows: readonly KeptSpaceRow[]): KeptSpace | null {
  const seen = new Map<string, KeptSpace>()
  for (const row of rows) {
    if (row.measure.state === 'measuring') return null
    if (row.measure.state === 'ready') seen.set(row.target, row.measure.space)
  }
  const total = { bytes: 0, files: 0, runs: 0 }
  for (const space of seen.values()) {
    total.bytes += space.bytes
    total.files += space.files
    total.runs += space.runs
  }
  return total
}

export function createKeptSpace(deps: { client: KeptSpaceClient; nextOpId(): number }): KeptSpaceModel {
  const listeners = createListeners()
  let state: KeptSpaceState = { rows: [], total: null }
  // A newer look at a target makes an older answer for it worthless.
  const tickets = new Map<string, number>()
  let nextTicket = 0

  function publish(rows: KeptSpaceRow[]): void {
    state = { rows, total: keptTotal(rows) }
    listeners.notify()
  }

  function setTarget(target: string, change: Partial<KeptSpaceRow>): void {
    publish(state.rows.map((row) => (row.target === target ? { ...row, ...change } : row)))
  }

  async function measureTargets(targets: readonly string[]): Promise<void> {
    const mine = new Map(targets.map((target) => [target, ++nextTicket]))
    for (const [target, ticket] of mine) tickets.set(target, ticket)
    for (const [target, ticket] of mine) {
      if (tickets.get(target) !== ticket) continue
      let measure: Measure
      try {
        measure = { state: 'ready', space: await deps.client.keptSpace(target) }
      } catch (error) {
        measure = { state: 'failed', message: errorText(error) }
      }
      if (tickets.get(target) === ticket) setTarget(target, { measure })
    }
  }

  return {
    get: () => state,
    subscribe: listeners.subscribe,
    measure(projects) {
      const rows: KeptSpaceRow[] = projects
        .filter((project): project is KeptSpaceProject & { target: string } => project.target !== null)
        .map((project) => ({
          projectId: project.id,
          name: project.name,
          target: project.target,
          measure: { state: 'measuring' },
          clearing: false,
        }))
      publish(rows)
      void measureTargets([...new Set(rows.map((row) => row.target))])
    },
    async clear(projectId) {
      const row = state.rows.find((candidate) => candidate.projectId === projectId)
      if (!row || row.clearing) return
      const target = row.target
      setTarget(target, { clearing: true })
      try {
        await deps.client.clearKeptRuns(target, deps.nextOpId())
      } finally {
        setTarget(target, { clearing: false, measure: { state: 'measuring' } })
        void measureTargets([target])
      }
    },
  }
}
