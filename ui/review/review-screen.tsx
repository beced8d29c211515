// The review (phase `preview`): what the scans planned, project by project,
// before anything is written. The user ticks the projects to sync, reads
// the entries down to the single file, and starts the sync; deletions are
// confirmed first, and a plan that would empty most of a good target only
// runs once the user ticked that they understand.
import { ArrowLeft, Cpu, RotateCw, Trash2 } from 'lucide-react'
import { type ReactNode, useMemo, useState } from 'react'
import type { BatchState } from '../batch/batch-state'
import { Button } from '../components/ui/button'
import { Card } from '../components/ui/card'
import { ScreenFooter } from '../components/ui/screen-footer'
import { countWord, formatInteger, formatSize } from '../lib/format'
import { CountTiles } from './count-tiles'
import { DeletionDialog } from './deletion-dialog'
import { ReviewRow } from './review-row'
import {
  deletionNotices,
  keepNote,
  nothingIncludedLine,
  reviewCounts,
  reviewHeadline,
  scanTimingLine,
  startSyncButton,
  transferLine,
  withMember,
} from './review-model'
import { ScreenHeading } from '../components/ui/screen-heading'

export interface ReviewScreenProps {
  state: BatchState
  onSetInclude(projectId: string, include: boolean): void
  // With the projects whose mass deletion the user ticked to understand.
  onStartSync(acknowledged?: readonly string[]): void
  onRescan(): void
  onBack(): void
  // The full shut-down switch, owned by the main screen.
  shutdownSwitch?: ReactNode
  // Whether a project keeps what its sync replaces or deletes (on unless told).
  keeps?: (projectId: string) => boolean
}

function Summary({ state }: { state: BatchState }) {
  const counts = useMemo(() => reviewCounts(state.items), [state.items])
  const line = transferLine(counts)
  const timing = scanTimingLine(state.items)
  return (
    <div className="flex flex-col gap-1">
      <ScreenHeading data-slot="review-headline" className="text-xl font-semibold tracking-tight">
        {reviewHeadline(state.items)}
      </ScreenHeading>
      <p data-slot="transfer-line" className="text-sm text-muted-foreground">
        {line ? (
          <>
            {line.upTo ? 'Up to ' : ''}
            <strong className="font-semibold text-foreground">{formatSize(line.bytes)}</strong>
            {line.rest}
          </>
        ) : (
          nothingIncludedLine(state.items)
        )}
      </p>
      {timing && (
        <p data-slot="scan-timing" className="flex items-center gap-1.5 text-xs text-muted-foreground">
          <Cpu aria-hidden="true" className="size-3.5" />
          {timing}
        </p>
      )}
    </div>
  )
}

export function ReviewScreen({
  state,
  onSetInclude,
  onStartSync,
  onRescan,
  onBack,
  shutdownSwitch,
  keeps = () => true,
}: ReviewScreenProps) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(
    () => new Set(state.items.length === 1 ? [state.items[0].projectId] : []),
  )
  const [confirming, setConfirming] = useState(false)
  const counts = useMemo(() => reviewCounts(state.items), [state.items])
  const button = startSyncButton(counts)
  const notices = useMemo(() => deletionNotices(state.items), [state.items])

  const toggle = (projectId: string, open: boolean) => setExpanded((was) => withMember(was, projectId, open))

  const start = () => {
    if (button.disabled) return
    if (button.confirmDeletions) setConfirming(true)
    else onStartSync()
  }

  return (
    <section aria-label="Review" className="mx-auto flex max-w-5xl flex-col gap-4">
      <Summary state={state} />
      <CountTiles counts={counts} />
      <Card className="overflow-hidden">
        <div className="flex items-center justify-between border-b px-4 py-2.5 text-xs font-medium text-muted-foreground">
          <h3>{countWord(state.items.length, 'project')}</h3>
          <span>Changes</span>
        </div>
        <ul aria-label="Projects in this review" className="divide-y">
          {state.items.map((item) => (
            <ReviewRow
              key={item.projectId}
              state={state}
              item={item}
              expanded={expanded.has(item.projectId)}
              onExpandedChange={(open) => toggle(item.projectId, open)}
              onIncludeChange={(include) => onSetInclude(item.projectId, include)}
              keeps={keeps(item.projectId)}
            />
          ))}
        </ul>
      </Card>
      {shutdownSwitch}
      {/* In the bar under the body: "Start sync" stays in view however long the review. */}
      <ScreenFooter label="Review actions">
        <Button variant="ghost" onClick={onBack}>
          <ArrowLeft aria-hidden="true" />
          Back
        </Button>
        <div className="ml-auto flex items-center gap-2">
          <Button variant="outline" onClick={onRescan}>
            <RotateCw aria-hidden="true" />
            Rescan
          </Button>
          {/* The count and the pill's number are drawn by CSS: the button's
              name is the sentence above, and text inside it that the name
              does not contain would confuse speech input. */}
          <Button data-slot="start-sync" disabled={button.disabled} aria-label={button.accessibleName} onClick={start}>
            <span>
              Start sync
              {button.included > 1 && (
                <span
                  data-suffix={` (${button.included})`}
                  className="whitespace-pre after:content-[attr(data-suffix)]"
                />
              )}
            </span>
            {button.deletions > 0 && (
              <span
                data-slot="deletion-pill"
                className="inline-flex items-center gap-1 rounded-full bg-destructive px-1.5 py-0.5 text-xs leading-none text-destructive-foreground [&>svg]:size-3"
              >
                <Trash2 aria-hidden="true" />
                <span data-count={formatInteger(button.deletions)} className="after:content-[attr(data-count)]" />
              </span>
            )}
          </Button>
        </div>
      </ScreenFooter>
      <DeletionDialog
        open={confirming && button.confirmDeletions}
        onOpenChange={setConfirming}
        notices={notices}
        keepNoteOf={(projectId) =>
          keepNote(state.items.find((item) => item.projectId === projectId)?.plan ?? null, keeps(projectId))
        }
        onConfirm={(acknowledged) => {
          setConfirming(false)
          onStartSync(acknowledged)
        }}
      />
    </section>
  )
}
