// The batch list while a batch syncs: one row per project with its sync
// state, detail and the cross-project warnings still shown.
import { TriangleAlert } from 'lucide-react'
import { type BatchState, visibleWarnings } from '../batch/batch-state'
import { Card } from '../components/ui/card'
import { Spinner } from '../components/ui/spinner'
import { cn } from '../lib/cn'
import { OutcomeIcon } from '../lib/vocabulary'
import { type SyncRow, syncRow } from './progress-model'

const toneClass: Record<SyncRow['tone'], string> = {
  normal: 'text-foreground',
  muted: 'text-muted-foreground',
  destructive: 'text-tone-destructive',
}

export function SyncBatchList({ state }: { state: Pick<BatchState, 'items'> }) {
  return (
    <Card className="overflow-hidden" data-slot="sync-batch-list">
      <h3 className="border-b px-4 py-2.5 text-sm font-semibold">Projects in this batch</h3>
      <ul className="divide-y">
        {state.items.map((item) => {
          const row = syncRow(item)
          const warnings = visibleWarnings(state, item)
          return (
            <li key={item.projectId} className="px-4 py-2.5" data-slot="sync-row" data-run={item.run}>
              <div className="flex items-center gap-3">
                {row.icon.kind === 'spinner' ? (
                  <Spinner className="text-foreground" label="Syncing" />
                ) : (
                  <OutcomeIcon outcome={row.icon.outcome} />
                )}
                <span className={cn('min-w-0 flex-1 truncate text-sm', row.active && 'font-semibold')} title={item.name}>
                  {item.name}
                </span>
                <span className={cn('shrink-0 text-xs tabular-nums', toneClass[row.tone], row.active && 'font-medium')}>
                  {row.text}
                </span>
              </div>
              {row.detail && (
                <p className={cn('mt-0.5 pl-7 text-xs break-words', row.tone === 'destructive' ? 'text-tone-destructive' : 'text-muted-foreground')}>
                  {row.detail}
                </p>
              )}
              {warnings.map((warning) => (
                <p key={warning.byId + warning.message} className="mt-0.5 flex items-start gap-1.5 pl-7 text-xs text-tone-warning">
                  <TriangleAlert aria-hidden="true" className="mt-px size-3.5 shrink-0" />
                  {warning.message}.
                </p>
              ))}
            </li>
          )
        })}
      </ul>
    </Card>
  )
}
