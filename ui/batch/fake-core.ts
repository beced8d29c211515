// A stand-in for the core in the batch's tests: inspections answer at once
// (or fail for chosen paths), while every scan and sync waits until the
// test answers it, so a test decides exactly what happens in between.
import type { BackendEventHandlers } from '../lib/client/events'
import type { ScanRequest, SyncRequest } from '../lib/client/commands'
import type { PlanSummary, ProjectInfo, ScanProgress, SyncProgress, SyncResult } from '../lib/client/types'
import { type ProjectRecord } from '../lib/records'
import type { BatchClient } from './batch-controller'

interface Held<Args, Result> {
  args: Args
  resolve(result: Result): void
  reject(error: unknown): void
}

export class FakeCore implements BatchClient {
  inspected: string[] = []
  inspectFailures = new Map<string, string>()
  inspectInfo = new Map<string, Partial<ProjectInfo>>()
  scans: Array<Held<ScanRequest, PlanSummary>> = []
  syncs: Array<Held<SyncRequest, SyncResult>> = []
  discards: number[][] = []
  cancels: number[] = []
  failDiscard: string | null = null
  private handlers: BackendEventHandlers[] = []
  // How many inspections were in flight at most.
  peakInspections = 0
  private inspecting = 0

  async inspectProject(path: string): Promise<ProjectInfo> {
    this.inspected.push(path)
    this.inspecting += 1
    this.peakInspections = Math.max(this.peakInspections, this.inspecting)
    await Promise.resolve()
    this.inspecting -= 1
    const failure = this.inspectFailures.get(path)
    if (failure !== undefined) throw new Error(failure)
    return {
      path,
      exists: true,
      isEmpty: false,
      isUnityProject: true,
      unityVersion: '6000.0.1f1',
      rootDirs: ['Assets'],
      comparePath: path,
      ...this.inspectInfo.get(path),
    }
  }

  scan(request: ScanRequest): Promise<PlanSummary> {
    return new Promise((resolve, reject) => this.scans.push({ args: request, resolve, reject }))
  }

  runSync(request: SyncRequest): Promise<SyncResult> {
    return new Promise((resolve, reject) => this.syncs.push({ args: request, resolve, reject }))
  }

  async discardPlans(planIds: number[]): Promise<void> {
    this.discards.push([...planIds])
    if (this.failDiscard !== null) throw new Error(this.failDiscard)
  }

  async cancelOperation(opId: number): Promise<void> {
    this.cancels.push(opId)
  }

  subscribeBackendEvents(handlers: BackendEventHandlers): () => void {
    this.handlers.push(handlers)
    return () => {
      this.handlers = this.handlers.filter((h) => h !== handlers)
    }
  }

  emitScan(payload: ScanProgress): void {
    for (const h of this.handlers) h.onScanProgress?.(payload)
  }

  emitSync(payload: SyncProgress): void {
    for (const h of this.handlers) h.onSyncProgress?.(payload)
  }

  get listening(): number {
    return this.handlers.length
  }

  lastScan(): Held<ScanRequest, PlanSummary> {
    return this.scans[this.scans.length - 1]
  }

  lastSync(): Held<SyncRequest, SyncResult> {
    return this.syncs[this.syncs.length - 1]
  }
}

// Lets every answer that is already on its way arrive.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

export function project(id: string, fields: Partial<ProjectRecord> = {}): ProjectRecord {
  return {
    id,
    name: id.toUpperCase(),
    source: `/work/src-${id}`,
    target: `/work/dst-${id}`,
    scope: { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] },
    targetAck: false,
    lastRun: null,
    ...fields,
  }
}
