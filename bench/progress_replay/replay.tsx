// The replay page: the real batch controller (with a stand-in core) drives
// the real syncing screen through a two-project sync, one sync-progress
// event at a time, and times each event from its arrival to the finished
// layout. window.__startReplay() starts it; the figures end up in
// window.__replayResult.
import './page.css'
import { useSyncExternalStore } from 'react'
import { flushSync } from 'react-dom'
import { createRoot } from 'react-dom/client'
import { type BatchController, createBatchController, createOperationCounter } from '../../ui/batch/batch-controller'
import { chartPoints } from '../../ui/chart/speed-history'
import { TooltipProvider } from '../../ui/components/ui/tooltip'
import type { BackendEventHandlers } from '../../ui/lib/client/events'
import type { PlanSummary, SyncProgress, SyncResult } from '../../ui/lib/client/types'
import type { ProjectRecord } from '../../ui/lib/records'
import { SyncingScreen } from '../../ui/progress/syncing-screen'

const params = new URLSearchParams(location.search)
const EVENTS = Number(params.get('events') ?? 20_000)
const MIB = 1_048_576
const DELETING_EVENTS = 300

interface Project {
  id: string
  share: number // of the events
  bytes: number
  files: number
  deletes: number
}

const projects: Project[] = [
  { id: 'game', share: 0.7, bytes: 60_000 * MIB, files: 105_000, deletes: 2_000 },
  { id: 'tools', share: 0.3, bytes: 9_000 * MIB, files: 20_000, deletes: 500 },
]

function record(p: Project): ProjectRecord {
  return {
    id: p.id,
    name: p.id === 'game' ? 'Game (main branch)' : 'Tools',
    source: `/work/${p.id}`,
    target: `/backup/${p.id}`,
    scope: { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] },
    targetAck: false,
    lastRun: null,
  }
}

function plan(p: Project, planId: number): PlanSummary {
  return {
    planId,
    source: `/work/${p.id}`,
    target: `/backup/${p.id}`,
    scope: { includeRootFiles: true, folders: ['Assets'] },
    copy: { files: p.files, bytes: p.bytes },
    update: { files: 0, bytes: 0 },
    verify: { files: 0, bytes: 0 },
    delete: { files: p.deletes, bytes: 0, dirs: 0 },
    unchanged: { files: 0, bytes: 0 },
    totalBytes: p.bytes,
    entries: [],
    entriesTruncated: true,
    totalEntries: p.files + p.deletes,
    warnings: [],
    scanMs: 500,
    scanThreads: 2,
  }
}

function result(): SyncResult {
  return {
    copied: 1,
    updated: 0,
    verifiedIdentical: 0,
    verifiedChanged: 0,
    deletedFiles: 0,
    deletedDirs: 0,
    bytesWritten: 1,
    durationMs: 1,
    cancelled: false,
    errors: [],
    errorCount: 0,
    threads: 8,
  }
}

// The k-th of n events of one project: deleting first, then copying at a
// speed that wanders between about 60 and 140 MB/s, the last one finalizing.
function payload(p: Project, opId: number, k: number, n: number): SyncProgress {
  const deleting = k < DELETING_EVENTS
  const copyShare = deleting ? 0 : (k - DELETING_EVENTS + 1) / (n - DELETING_EVENTS)
  const speed = (100 + 40 * Math.sin(k / 37) + 10 * Math.sin(k / 5)) * MIB
  const last = k === n - 1
  return {
    opId,
    phase: last ? 'finalizing' : deleting ? 'deleting' : 'copying',
    doneBytes: Math.round(p.bytes * copyShare),
    totalBytes: p.bytes,
    doneFiles: Math.round(p.files * copyShare),
    totalFiles: p.files,
    bytesPerSec: deleting ? 0 : speed,
    costPerSec: deleting ? 0 : speed * 1.2,
    etaSecs: deleting ? null : ((1 - copyShare) * p.bytes) / speed,
    elapsedMs: (k + 1) * 100,
    currentFile: `Assets/Art/Set${k % 97}/texture_${k}_${'x'.repeat(k % 40)}.png`,
    errors: Math.floor(k / 2_500),
    deleteDone: deleting ? Math.round((p.deletes * (k + 1)) / DELETING_EVENTS) : p.deletes,
    deleteTotal: p.deletes,
    threads: 8,
    flushing: false,
  }
}

function standInCore() {
  let handlers: BackendEventHandlers = {}
  let planId = 100
  const syncs: Array<(result: SyncResult) => void> = []
  return {
    handlers: () => handlers,
    finishSync: () => syncs.shift()?.(result()),
    client: {
      inspectProject: async (path: string) => ({
        path,
        exists: true,
        isEmpty: false,
        isUnityProject: true,
        unityVersion: '6000.0.1f1',
        rootDirs: ['Assets'],
        comparePath: path,
      }),
      scan: async (request: { source: string }) => plan(projects.find((p) => request.source.endsWith(p.id))!, planId++),
      runSync: () => new Promise<SyncResult>((resolve) => syncs.push(resolve)),
      discardPlans: async () => {},
      cancelOperation: async () => {},
      subscribeBackendEvents: (next: BackendEventHandlers) => {
        handlers = next
        return () => {}
      },
    },
  }
}

function Screen({ controller }: { controller: BatchController }) {
  const state = useSyncExternalStore(controller.subscribe, controller.get)
  if (state.phase !== 'syncing') return <p>{state.phase}</p>
  return <SyncingScreen state={state} progress={controller.progress()} onCancel={() => {}} />
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0))

async function until(test: () => boolean): Promise<void> {
  for (let i = 0; i < 1000 && !test(); i++) await nextTask()
  if (!test()) throw new Error('The batch did not get there.')
}

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
}

// The live heap after a full collection (the runner exposes gc()).
function heap(): number | null {
  ;(window as unknown as { gc?: () => void }).gc?.()
  return (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? null
}

async function replay() {
  const core = standInCore()
  const controller = createBatchController({
    client: core.client,
    getProjects: () => projects.map(record),
    getThreads: () => null,
    operations: createOperationCounter(),
  })
  const host = document.getElementById('root')!
  createRoot(host).render(
    <TooltipProvider>
      <main className="px-5 py-5">
        <Screen controller={controller} />
      </main>
    </TooltipProvider>,
  )
  controller.start(
    projects.map((p) => p.id),
    true,
  )

  const durations: number[] = []
  const domNodes: number[] = []
  const heaps: Array<number | null> = []
  const started = performance.now()
  for (const p of projects) {
    await until(() => controller.get().items.find((item) => item.projectId === p.id)?.run === 'running')
    const opId = controller.get().currentOpId!
    const n = Math.round(EVENTS * p.share)
    for (let k = 0; k < n; k++) {
      const event = payload(p, opId, k, n)
      const t0 = performance.now()
      flushSync(() => core.handlers().onSyncProgress?.(event))
      void host.offsetHeight // the layout is part of each event's cost
      durations.push(performance.now() - t0)
      if (durations.length % 1000 === 0) domNodes.push(host.getElementsByTagName('*').length)
      if (durations.length === 1000 || durations.length === EVENTS) heaps.push(heap())
      if (k % 200 === 0) await nextTask()
    }
    core.finishSync()
  }
  const wall = performance.now() - started
  const history = controller.get().speedHistory
  const sorted = [...durations].sort((a, b) => a - b)
  const mean = durations.reduce((a, b) => a + b, 0) / durations.length
  const firstThousand = durations.slice(0, 1000).reduce((a, b) => a + b, 0) / 1000
  const lastThousand = durations.slice(-1000).reduce((a, b) => a + b, 0) / 1000
  ;(window as unknown as { __replayResult: unknown }).__replayResult = {
    events: durations.length,
    wallMs: wall,
    perEventMs: {
      mean,
      median: quantile(sorted, 0.5),
      p95: quantile(sorted, 0.95),
      p99: quantile(sorted, 0.99),
      max: sorted[sorted.length - 1],
      firstThousandMean: firstThousand,
      lastThousandMean: lastThousand,
    },
    history: {
      slots: history.bins.length,
      filledSlots: history.bins.filter(Boolean).length,
      samples: history.samples,
      boundaries: history.boundaries.length,
      chartPoints: chartPoints(history).length,
    },
    domNodes: { min: Math.min(...domNodes), max: Math.max(...domNodes) },
    // After the first 1,000 events (everything warmed up) and at the end.
    heapBytes: { start: heaps[0] ?? null, end: heap() },
  }
}

// The runner starts the replay once it has read the page's counters.
const page = window as unknown as { __replayResult: unknown; __startReplay(): void; __replayReady: boolean }
page.__startReplay = () => {
  replay().catch((error: unknown) => {
    page.__replayResult = { error: String(error) }
  })
}
page.__replayReady = true
