// The undo dialog, one for the page: while the preview is read, the
// confirmation (the run's time and kind, what is restored, removed and moved
// aside, a few paths), the progress while undo runs, and a refusal or
// failure. "Keep as it is" has the focus first; closing gives the focus
// back to what opened the dialog.
import * as AlertPrimitive from '@radix-ui/react-alert-dialog'
import { ArchiveRestore, FilePlus2, FileWarning, LoaderCircle, TriangleAlert } from 'lucide-react'
import { useSyncExternalStore } from 'react'
import { Button } from '../components/ui/button'
import { useReturnFocus } from '../components/ui/use-return-focus'
import { cn } from '../lib/cn'
import type { ListedPath, UndoController, UndoFlow } from './undo-model'
import {
  CHANGED_PATH,
  DAMAGED_NOTE,
  STEP_WORD,
  UNDO_PROGRESS_LABEL,
  UNDO_WORKING,
  INCOMPLETE_NOTE,
  MORE_PATHS,
  MOVED_ASIDE_HEADING,
  UNDO_CANCEL,
  UNDO_CANCEL_RUNNING,
  UNDO_CLOSE,
  UNDO_CONFIRM,
  UNDO_FAILED_TITLE,
  UNDO_PREPARING,
  UNDO_PREPARING_TITLE,
  UNDO_RUNNING_TITLE,
  previewLines,
  undoDescription,
  undoProgressText,
  undoTitle,
} from './undo-texts'

function PathList({ paths, more }: { paths: ListedPath[]; more: number }) {
  if (paths.length === 0) return null
  return (
    <ul className="max-h-40 space-y-1 overflow-y-auto rounded-lg border bg-muted/40 px-3 py-2 text-xs" tabIndex={0}>
      {paths.map(({ step, path, changedAfterRun }) => {
        const Icon = changedAfterRun
          ? FileWarning
          : step === 'remove' || step === 'removeFolder'
            ? FilePlus2
            : ArchiveRestore
        return (
          <li key={`${step}:${path}`} className="flex min-w-0 items-center gap-2">
            <Icon aria-hidden="true" className="size-3.5 shrink-0 text-muted-foreground" />
            <span className="min-w-0 flex-1 truncate font-mono" title={path}>
              {path}
            </span>
            <span className="shrink-0 text-muted-foreground">{changedAfterRun ? CHANGED_PATH : STEP_WORD[step]}</span>
          </li>
        )
      })}
      {more > 0 && <li className="text-muted-foreground">{MORE_PATHS(more)}</li>}
    </ul>
  )
}

// The one button that closes the dialog, focused as it appears.
function CloseButton({ label }: { label: string }) {
  return (
    <div className="flex justify-end">
      <AlertPrimitive.Cancel asChild>
        <Button variant="outline" autoFocus>
          {label}
        </Button>
      </AlertPrimitive.Cancel>
    </div>
  )
}

function Body({
  flow,
  onConfirm,
  onCancel,
}: {
  flow: Exclude<UndoFlow, { phase: 'idle' }>
  onConfirm(): void
  onCancel(): void
}) {
  switch (flow.phase) {
    case 'preparing':
      return (
        <>
          <AlertPrimitive.Title className="text-base font-semibold">{UNDO_PREPARING_TITLE}</AlertPrimitive.Title>
          <AlertPrimitive.Description className="flex items-center gap-2 text-sm text-muted-foreground" role="status">
            <LoaderCircle aria-hidden="true" className="size-4 animate-spin" />
            {UNDO_PREPARING}
          </AlertPrimitive.Description>
          <CloseButton label={UNDO_CANCEL} />
        </>
      )
    case 'confirm': {
      const lines = previewLines(flow.counts)
      return (
        <>
          <div className="grid gap-1.5">
            <AlertPrimitive.Title className="text-base font-semibold break-words">
              {undoTitle(flow.run.kind, flow.run.startedMs)}
            </AlertPrimitive.Title>
            <AlertPrimitive.Description className="text-sm break-words text-muted-foreground">
              {undoDescription(flow.run.kind, flow.request.target)}
            </AlertPrimitive.Description>
          </div>
          <ul className="space-y-0.5 text-sm" data-slot="undo-counts">
            {lines.map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
          {flow.counts.movedAside > 0 && (
            <p className="flex items-start gap-1.5 text-xs text-tone-warning">
              <TriangleAlert aria-hidden="true" className="mt-px size-3.5 shrink-0" />
              {MOVED_ASIDE_HEADING}
            </p>
          )}
          <PathList paths={flow.paths} more={flow.morePaths} />
          {!flow.run.complete && <p className="text-xs text-muted-foreground">{INCOMPLETE_NOTE}</p>}
          {flow.damagedLines > 0 && <p className="text-xs text-tone-warning">{DAMAGED_NOTE(flow.damagedLines)}</p>}
          <div className="flex justify-end gap-2">
            <AlertPrimitive.Cancel asChild>
              <Button variant="outline" autoFocus>
                {UNDO_CANCEL}
              </Button>
            </AlertPrimitive.Cancel>
            <Button
              variant="destructive"
              onClick={(event) => {
                event.preventDefault()
                onConfirm()
              }}
            >
              {UNDO_CONFIRM}
            </Button>
          </div>
        </>
      )
    }
    case 'running': {
      const progress = flow.progress
      const known = progress !== null && progress.stepsTotal > 0
      const percent = known ? Math.min(100, Math.round((100 * progress.stepsDone) / progress.stepsTotal)) : 0
      return (
        <>
          <AlertPrimitive.Title className="text-base font-semibold">{UNDO_RUNNING_TITLE}</AlertPrimitive.Title>
          <AlertPrimitive.Description className="text-sm break-words text-muted-foreground">
            {undoDescription(flow.run.kind, flow.request.target)}
          </AlertPrimitive.Description>
          <div
            role="progressbar"
            aria-label={UNDO_PROGRESS_LABEL}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={known ? percent : undefined}
            aria-valuetext={known ? undoProgressText(progress.stepsDone, progress.stepsTotal) : UNDO_WORKING}
            className="h-1.5 overflow-hidden rounded-full bg-muted"
          >
            <div
              className={cn('h-full rounded-full bg-speed', !known && 'w-1/3 animate-pulse')}
              style={known ? { width: `${percent}%` } : undefined}
            />
          </div>
          <p className="truncate text-xs text-muted-foreground tabular-nums" data-slot="undo-progress">
            {known ? undoProgressText(progress.stepsDone, progress.stepsTotal) : undoProgressText(0, 0)}
            {progress?.path ? ` · ${progress.path}` : ''}
          </p>
          <div className="flex justify-end">
            <Button variant="outline" autoFocus disabled={flow.cancelling} onClick={onCancel}>
              {UNDO_CANCEL_RUNNING}
            </Button>
          </div>
        </>
      )
    }
    case 'refused':
    case 'failed':
      return (
        <>
          <AlertPrimitive.Title className="text-base font-semibold">{UNDO_FAILED_TITLE}</AlertPrimitive.Title>
          <AlertPrimitive.Description className="text-sm break-words text-muted-foreground">
            {flow.message}
          </AlertPrimitive.Description>
          <CloseButton label={UNDO_CLOSE} />
        </>
      )
  }
}

export function UndoDialog({ controller }: { controller: UndoController }) {
  const flow = useSyncExternalStore(controller.subscribe, controller.get)
  const focus = useReturnFocus()
  const open = flow.phase !== 'idle'
  return (
    <AlertPrimitive.Root
      open={open}
      onOpenChange={(next) => {
        if (!next) controller.cancel()
      }}
    >
      <AlertPrimitive.Portal>
        <AlertPrimitive.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <AlertPrimitive.Content
          data-testid="undo-dialog"
          className="fixed top-1/2 left-1/2 z-50 grid w-[calc(100%-2rem)] max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 rounded-xl border bg-card p-5 text-card-foreground shadow-xl"
          onCloseAutoFocus={focus.onCloseAutoFocus}
          onEscapeKeyDown={(event) => {
            // A running undo stops only by its button.
            if (flow.phase === 'running') event.preventDefault()
          }}
        >
          {focus.marker}
          {open && <Body flow={flow} onConfirm={controller.confirm} onCancel={controller.cancel} />}
        </AlertPrimitive.Content>
      </AlertPrimitive.Portal>
    </AlertPrimitive.Root>
  )
}
