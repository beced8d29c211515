// The batch's first two screens: the folder checks (phase `preflight`) and
// the scans (phase `scanning`), with the card of the project being scanned.
import { Search, X, Zap } from 'lucide-react'
import type { ReactNode } from 'react'
import { Button } from '../components/ui/button'
import { Card } from '../components/ui/card'
import { Spinner } from '../components/ui/spinner'
import { cn } from '../lib/cn'
import { countWord, formatDurationSecs, formatInteger } from '../lib/format'
import { BatchList, scanRow } from './batch-list'
import type { BatchItem, BatchState } from './batch-state'
import { useTicker } from './use-ticker'
import { ScreenHeading } from '../components/ui/screen-heading'

// The main screen moves the focus to the element carrying this attribute
// whenever the batch's phase changes.

export const AUTO_SYNC_NOTE = 'Sync now: syncing starts automatically as soon as the scans finish — no preview.'

function CancelButton({
  cancelling,
  onCancel,
  label = 'Cancel',
}: {
  cancelling: boolean
  onCancel(): void
  label?: string
}) {
  return (
    <Button variant="outline" size="sm" disabled={cancelling} onClick={onCancel}>
      {cancelling ? <Spinner /> : <X aria-hidden="true" />}
      {label}
    </Button>
  )
}

export interface BatchScreenProps {
  state: BatchState
  onCancel(): void
  // The full shut-down switch, owned by the main screen.
  shutdownSwitch?: ReactNode
}

export function CheckingScreen({ state, onCancel, shutdownSwitch }: BatchScreenProps) {
  return (
    <section aria-labelledby="checking-heading" className="mx-auto flex max-w-3xl flex-col gap-4">
      <ScreenHeading id="checking-heading" className="sr-only">
        Checking projects
      </ScreenHeading>
      <Card className="flex items-center gap-4 px-5 py-4">
        <div className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-tone-info-soft text-tone-info">
          <Spinner className="size-5" />
        </div>
        <div className="min-w-0 flex-1">
          <h3 className="text-base font-semibold">{state.cancelling ? 'Cancelling…' : 'Checking projects…'}</h3>
          <p className="text-sm text-muted-foreground">
            Inspecting the folders of {countWord(state.chosenIds.length, 'project')} before scanning.
          </p>
        </div>
        <CancelButton cancelling={state.cancelling} onCancel={onCancel} />
      </Card>
      {shutdownSwitch}
    </section>
  )
}

// The item whose scan runs, or else the first still waiting.
export function currentScanItem(items: readonly BatchItem[]): BatchItem | undefined {
  return items.find((item) => item.scan === 'scanning') ?? items.find((item) => item.scan === 'pending')
}

const SCAN_STEPS = [
  { phase: 'source', label: '1. Source' },
  { phase: 'target', label: '2. Target' },
  { phase: 'compare', label: '3. Compare' },
] as const

export function scanHeading(item: BatchItem, cancelling: boolean): string {
  if (cancelling) return 'Cancelling…'
  switch (item.scanProgress?.phase) {
    case 'target':
      return 'Scanning target…'
    case 'compare':
      return 'Comparing…'
    default:
      return 'Scanning source…'
  }
}

function ScanSteps({ item }: { item: BatchItem }) {
  const phase = item.scanProgress?.phase ?? 'source'
  const current = Math.max(
    0,
    SCAN_STEPS.findIndex((step) => step.phase === phase),
  )
  return (
    <ol className="grid grid-cols-3 gap-3" aria-label="Scan steps">
      {SCAN_STEPS.map((step, index) => (
        <li
          key={step.phase}
          aria-current={index === current ? 'step' : undefined}
          className={cn(
            'text-xs',
            index === current
              ? 'font-semibold text-foreground'
              : index < current
                ? 'text-foreground'
                : 'text-muted-foreground',
          )}
        >
          <div className={cn('mb-1.5 h-1 rounded-full', index <= current ? 'bg-primary' : 'bg-muted')} />
          {step.label}
        </li>
      ))}
    </ol>
  )
}

function SweepingBar() {
  return (
    <div role="progressbar" aria-label="Scanning" className="relative h-1.5 overflow-hidden rounded-full bg-muted">
      <div className="absolute inset-y-0 left-0 w-1/3 rounded-full bg-primary motion-safe:animate-[vellamir-sweep_1.4s_ease-in-out_infinite]" />
    </div>
  )
}

export interface ScanCardProps {
  state: BatchState
  item: BatchItem
  onCancel(): void
}

export function ScanCard({ state, item, onCancel }: ScanCardProps) {
  const now = useTicker(500, item.scanStartedAt !== null)
  const scanned = state.items.filter((other) => other.scan !== 'skipped')
  const position = scanned.findIndex((other) => other.projectId === item.projectId) + 1
  const context = scanned.length > 1 ? `Project ${position} of ${scanned.length} · ${item.name}` : item.name
  const entries = item.scanProgress ? `${formatInteger(item.scanProgress.entries)} entries` : 'Starting…'
  const elapsed = formatDurationSecs(item.scanStartedAt === null ? 0 : Math.max(0, now - item.scanStartedAt) / 1000)
  const Icon = state.autoSync ? Zap : Search
  return (
    <Card data-slot="scan-card" className="flex flex-col gap-4 px-5 py-4">
      <div className="flex items-start gap-4">
        <div className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-tone-info-soft text-tone-info">
          <Icon aria-hidden="true" className="size-5" />
        </div>
        <div className="min-w-0 flex-1">
          <p title={context} className="truncate text-xs text-muted-foreground">
            {context}
          </p>
          <h3 className="text-base font-semibold">{scanHeading(item, state.cancelling)}</h3>
          <p className="text-sm text-muted-foreground tabular-nums">
            {entries} · {elapsed} elapsed
          </p>
        </div>
        <CancelButton cancelling={state.cancelling} onCancel={onCancel} />
      </div>
      <SweepingBar />
      <ScanSteps item={item} />
      {state.autoSync && <p className="text-xs text-muted-foreground">{AUTO_SYNC_NOTE}</p>}
    </Card>
  )
}

export function ScanningScreen({ state, onCancel, shutdownSwitch }: BatchScreenProps) {
  const scanned = state.items.filter((item) => item.scan !== 'skipped')
  const current = currentScanItem(state.items)
  return (
    <section aria-labelledby="scanning-heading" className="mx-auto flex max-w-3xl flex-col gap-4">
      <ScreenHeading id="scanning-heading" className="sr-only">
        Scanning {countWord(scanned.length, 'project')}
      </ScreenHeading>
      {current && <ScanCard key={current.projectId} state={state} item={current} onCancel={onCancel} />}
      <BatchList state={state} rowFor={scanRow} />
      {shutdownSwitch}
    </section>
  )
}
