// One project in the review: a red notice when its plan would delete most
// of the target, its tick box, the expand button with its name, badges,
// change chips and size, the target (or why it has none), its cross-project
// warnings, assets without their ".meta" file, and, opened, its scan
// warnings and entries.
import { Ban, ChevronRight, CircleCheck, CircleX } from 'lucide-react'
import { useId } from 'react'
import { ItemWarnings } from '../batch/batch-list'
import {
  type BatchItem,
  type BatchState,
  isIncluded,
  isSyncable,
  planHasChanges,
  visibleWarnings,
} from '../batch/batch-state'
import { Checkbox } from '../components/ui/checkbox'
import { Tip } from '../components/ui/tooltip'
import type { PlanSummary } from '../lib/client/types'
import { cn } from '../lib/cn'
import { countWord, formatInteger, formatSize } from '../lib/format'
import { PathDisplay } from '../components/path-display'
import { ACTIONS } from '../lib/vocabulary'
import { ToneBadge } from '../components/badges'
import { EntriesList } from './entries-list'
import { deletionCount, deletionWords } from './review-model'
import { MassDeletionNoticeView, MetaCheckPanel } from './safety-notices'
import { KeepNoteView } from './keep-note'
import { keepNote } from './review-model'
import { WarningsPanel } from '../batch/warnings-panel'

export function includeTip(item: BatchItem): string {
  if (isSyncable(item)) return item.include ? 'Included in the sync' : 'Not included'
  if (item.scan === 'skipped' || item.scan === 'failed' || item.scan === 'cancelled') return "Can't be synced"
  return 'Nothing to sync'
}

function StateBadges({ state, item }: { state: Pick<BatchState, 'items'>; item: BatchItem }) {
  const plan = item.plan
  return (
    <>
      {plan && !planHasChanges(plan) && (
        <ToneBadge tone="success">
          <CircleCheck aria-hidden="true" />
          Already in sync
        </ToneBadge>
      )}
      {plan && plan.warnings.length > 0 && (
        <ToneBadge tone="warning">{countWord(plan.warnings.length, 'warning')}</ToneBadge>
      )}
      {visibleWarnings(state, item).length > 0 && <ToneBadge tone="warning">Rescan afterwards</ToneBadge>}
      {item.scan === 'skipped' && (
        <ToneBadge tone="warning">
          <Ban aria-hidden="true" />
          Skipped
        </ToneBadge>
      )}
      {item.scan === 'failed' && (
        <ToneBadge tone="destructive">
          <CircleX aria-hidden="true" />
          Scan failed
        </ToneBadge>
      )}
      {item.scan === 'cancelled' && (
        <ToneBadge tone="muted">
          <CircleX aria-hidden="true" />
          Cancelled
        </ToneBadge>
      )}
    </>
  )
}

function ChangeChips({ plan }: { plan: PlanSummary }) {
  const deletion = deletionWords(plan)
  const chips = [
    { kind: 'copy' as const, count: plan.copy.files, words: countWord(plan.copy.files, 'file') },
    { kind: 'update' as const, count: plan.update.files, words: countWord(plan.update.files, 'file') },
    { kind: 'verify' as const, count: plan.verify.files, words: countWord(plan.verify.files, 'file') },
    {
      kind: 'delete' as const,
      count: deletionCount(plan),
      words: deletion.detail ? `${deletion.words} (${deletion.detail})` : deletion.words,
    },
    { kind: 'move' as const, count: plan.move?.files ?? 0, words: countWord(plan.move?.files ?? 0, 'file') },
  ].filter((chip) => chip.count > 0)
  return (
    <div className="flex shrink-0 flex-wrap items-center justify-end gap-1">
      {chips.map(({ kind, count, words }) => {
        const info = ACTIONS[kind]
        const Icon = info.icon
        return (
          <Tip key={kind} content={`${info.label}: ${words}. ${info.description}`}>
            <span tabIndex={-1} className="inline-flex" data-slot="change-chip" data-kind={kind}>
              <ToneBadge tone={info.tone} className="rounded-full tabular-nums">
                <Icon role="img" aria-label={info.label} />
                {formatInteger(count)}
              </ToneBadge>
            </span>
          </Tip>
        )
      })}
      <span className="ml-1 text-xs text-muted-foreground tabular-nums">{formatSize(plan.totalBytes)}</span>
    </div>
  )
}

function InSyncPanel({ plan }: { plan: PlanSummary }) {
  return (
    <div
      data-slot="in-sync-panel"
      className="flex items-start gap-3 rounded-lg border border-tone-success/30 bg-tone-success-soft/60 px-4 py-3"
    >
      <CircleCheck aria-hidden="true" className="mt-0.5 size-5 shrink-0 text-tone-success" />
      <div>
        <h4 className="text-sm font-semibold">Already in sync</h4>
        <p className="text-sm text-muted-foreground">
          All {countWord(plan.unchanged.files, 'file')} in the scope match the source. There is nothing to copy or
          delete.
        </p>
      </div>
    </div>
  )
}

export interface ReviewRowProps {
  state: Pick<BatchState, 'items'>
  item: BatchItem
  expanded: boolean
  onExpandedChange(expanded: boolean): void
  onIncludeChange(include: boolean): void
  // The project keeps what its sync replaces or deletes.
  keeps?: boolean
}

export function ReviewRow({ state, item, expanded, onExpandedChange, onIncludeChange, keeps = true }: ReviewRowProps) {
  const panelId = useId()
  const plan = item.plan
  const syncable = isSyncable(item)
  const open = expanded && plan !== null
  return (
    <li data-project-id={item.projectId} data-slot="review-row" className="px-4 py-3">
      {plan?.massDeletion && <MassDeletionNoticeView verdict={plan.massDeletion} />}
      <div className="flex items-start gap-3">
        <Tip content={includeTip(item)}>
          <span className="mt-0.5 inline-flex">
            <Checkbox
              checked={item.include}
              disabled={!syncable}
              onCheckedChange={(checked) => onIncludeChange(checked === true)}
              aria-label={`Include ${item.name} in the sync`}
            />
          </span>
        </Tip>
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-x-3 gap-y-1">
            <div className="flex min-w-0 flex-1 flex-wrap items-center gap-1.5">
              <button
                type="button"
                disabled={plan === null}
                aria-expanded={plan === null ? undefined : open}
                aria-controls={plan === null ? undefined : panelId}
                onClick={() => onExpandedChange(!open)}
                className="-ml-1 flex min-w-0 items-center gap-1 rounded-md px-1 text-left text-sm font-medium outline-none focus-visible:ring-2 focus-visible:ring-ring enabled:hover:bg-accent disabled:cursor-default"
              >
                <ChevronRight
                  aria-hidden="true"
                  className={cn(
                    'size-4 shrink-0 text-muted-foreground transition-transform',
                    open && 'rotate-90',
                    plan === null && 'invisible',
                  )}
                />
                <span className="truncate" title={item.name}>
                  {item.name}
                </span>
              </button>
              <StateBadges state={state} item={item} />
            </div>
            {plan && planHasChanges(plan) && <ChangeChips plan={plan} />}
          </div>
          <div className="mt-0.5 pl-5 text-xs">
            {item.skipReason ? (
              <p className="break-words text-tone-warning">{item.skipReason}</p>
            ) : item.scanError ? (
              <p className="break-words text-tone-destructive">{item.scanError}</p>
            ) : (
              <p className="flex min-w-0 items-center gap-1.5 text-muted-foreground">
                <span role="img" aria-label="mirrors into">
                  →
                </span>
                <PathDisplay path={item.target} className="flex-1" />
              </p>
            )}
            <ItemWarnings state={state} item={item} />
            {isIncluded(item) && <KeepNoteView note={keepNote(plan, keeps)} className="mt-0.5" />}
          </div>
          {plan && (
            <div className="pl-5">
              <MetaCheckPanel check={plan.metaCheck} />
            </div>
          )}
        </div>
      </div>
      {open && (
        <div id={panelId} data-slot="review-panel" className="mt-3 flex flex-col gap-3 pl-7">
          <WarningsPanel warnings={plan.warnings} />
          {plan.totalEntries === 0 && plan.entries.length === 0 ? (
            <InSyncPanel plan={plan} />
          ) : (
            <EntriesList plan={plan} name={item.name} />
          )}
        </div>
      )}
    </li>
  )
}
