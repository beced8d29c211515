// The batch's projects as a list: one row per item with a status icon, the
// name, a status text at the right, an optional detail line and the item's
// cross-project warnings. The scanning screen shows rows by scan state; the
// syncing screen passes its own rows by sync state.
import { Ban, CircleCheck, CircleDashed, CircleX, Square, TriangleAlert, type LucideIcon } from 'lucide-react'
import type { ReactNode } from 'react'
import { Card } from '../components/ui/card'
import { Spinner } from '../components/ui/spinner'
import { cn } from '../lib/cn'
import { countWord, formatInteger, formatSize } from '../lib/format'
import { type Tone, toneText } from '../lib/vocabulary'
import { type BatchItem, type BatchState, planHasChanges, visibleWarnings } from './batch-state'

export interface BatchRowView {
  // The icon and what it means, for assistive technology.
  icon: LucideIcon | 'spinner'
  iconTone: Tone
  label: string
  text: string
  textTone?: Tone
  detail?: string | null
  detailTone?: Tone
  // The row's project is being worked on.
  active?: boolean
}

export function scanRow(item: BatchItem): BatchRowView {
  switch (item.scan) {
    case 'skipped':
      return {
        icon: Ban,
        iconTone: 'warning',
        label: 'Skipped',
        text: 'Skipped',
        textTone: 'warning',
        detail: item.skipReason,
        detailTone: 'warning',
      }
    case 'pending':
      return { icon: CircleDashed, iconTone: 'muted', label: 'Waiting', text: 'Waiting' }
    case 'scanning': {
      const entries = item.scanProgress?.entries
      const text = entries === undefined ? 'Scanning…' : `Scanning · ${formatInteger(entries)} entries`
      return { icon: 'spinner', iconTone: 'muted', label: 'Scanning', text, active: true }
    }
    case 'scanned': {
      const plan = item.plan
      const text =
        plan && planHasChanges(plan)
          ? `${countWord(plan.totalEntries, 'change')} · ${formatSize(plan.totalBytes)}`
          : 'Already in sync'
      return { icon: CircleCheck, iconTone: 'success', label: 'Scanned', text }
    }
    case 'failed':
      return {
        icon: CircleX,
        iconTone: 'destructive',
        label: 'Scan failed',
        text: 'Scan failed',
        textTone: 'destructive',
        detail: item.scanError,
        detailTone: 'destructive',
      }
    case 'cancelled':
      return { icon: Square, iconTone: 'muted', label: 'Cancelled', text: 'Cancelled' }
  }
}

export function batchListTitle(count: number): string {
  return count === 1 ? 'Project' : `${countWord(count, 'project')} in this batch`
}

export function StatusIcon({
  icon,
  tone,
  label,
  className,
}: {
  icon: BatchRowView['icon']
  tone: Tone
  label: string
  className?: string
}) {
  if (icon === 'spinner')
    return <Spinner label={label} className={cn('size-4 shrink-0 text-muted-foreground', className)} />
  const Icon = icon
  return <Icon role="img" aria-label={label} className={cn('size-4 shrink-0', toneText[tone], className)} />
}

function BatchRow({ item, view, warnings }: { item: BatchItem; view: BatchRowView; warnings: ReactNode }) {
  return (
    <li data-project-id={item.projectId} data-active={view.active || undefined} className="flex gap-3 px-4 py-2.5">
      <StatusIcon icon={view.icon} tone={view.iconTone} label={view.label} className="mt-0.5" />
      <div className="min-w-0 flex-1">
        <div className="flex items-baseline gap-3">
          <span title={item.name} className={cn('min-w-0 flex-1 truncate text-sm', view.active && 'font-semibold')}>
            {item.name}
          </span>
          <span
            data-slot="row-status"
            className={cn(
              'shrink-0 text-xs tabular-nums',
              view.textTone ? toneText[view.textTone] : 'text-muted-foreground',
              view.active && 'font-medium text-foreground',
            )}
          >
            {view.text}
          </span>
        </div>
        {view.detail && (
          <p
            className={cn(
              'mt-0.5 text-xs break-words',
              view.detailTone ? toneText[view.detailTone] : 'text-muted-foreground',
            )}
          >
            {view.detail}
          </p>
        )}
        {warnings}
      </div>
    </li>
  )
}

// The item's cross-project warnings that are still shown, each in amber.
export function ItemWarnings({
  state,
  item,
  className,
}: {
  state: Pick<BatchState, 'items'>
  item: BatchItem
  className?: string
}) {
  const warnings = visibleWarnings(state, item)
  if (warnings.length === 0) return null
  return (
    <ul className={cn('mt-1 space-y-0.5', className)}>
      {warnings.map((warning) => (
        <li key={warning.byId} className="flex items-start gap-1.5 text-xs text-tone-warning">
          <TriangleAlert aria-hidden="true" className="mt-0.5 size-3 shrink-0" />
          <span className="break-words">{warning.message}.</span>
        </li>
      ))}
    </ul>
  )
}

export interface BatchListProps {
  state: Pick<BatchState, 'items'>
  rowFor: (item: BatchItem) => BatchRowView
  title?: string
  className?: string
}

export function BatchList({ state, rowFor, title, className }: BatchListProps) {
  const heading = title ?? batchListTitle(state.items.length)
  return (
    <Card className={cn('overflow-hidden', className)}>
      <h3 className="border-b px-4 py-2.5 text-sm font-medium">{heading}</h3>
      <ul aria-label={heading} className="divide-y">
        {state.items.map((item) => (
          <BatchRow
            key={item.projectId}
            item={item}
            view={rowFor(item)}
            warnings={<ItemWarnings state={state} item={item} />}
          />
        ))}
      </ul>
    </Card>
  )
}
