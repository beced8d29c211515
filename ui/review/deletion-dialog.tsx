// Asked before a sync that deletes: which targets lose how many files and
// folders. A project whose plan would empty most of a good target needs its
// own tick ("I understand that …") before "Delete & sync" starts anything.
// "Delete & sync" starts the sync; "Cancel" or Escape go back.
import { useEffect, useId, useState } from 'react'
import { ConfirmDialog } from '../components/ui/alert-dialog'
import { Checkbox } from '../components/ui/checkbox'
import { KeepNoteView } from './keep-note'
import { type DeletionNotice, type KeepNote, deletionTitle, withMember } from './review-model'
import { massDeletionTick } from './safety-checks'

export interface DeletionDialogProps {
  open: boolean
  onOpenChange(open: boolean): void
  notices: readonly DeletionNotice[]
  // With the projects whose mass deletion the user ticked.
  onConfirm(acknowledged: string[]): void
  // Whether each project keeps what it deletes (said under its notice).
  keepNoteOf?: (projectId: string) => KeepNote | null
}

function Acknowledgement({
  notice,
  ticked,
  onTick,
}: {
  notice: DeletionNotice
  ticked: boolean
  onTick(on: boolean): void
}) {
  const id = useId()
  return (
    <div
      data-slot="mass-deletion-tick"
      className="mt-1.5 flex items-start gap-2 rounded-md bg-tone-destructive-soft px-2 py-1.5 text-tone-destructive"
    >
      <Checkbox id={id} className="mt-0.5" checked={ticked} onCheckedChange={(checked) => onTick(checked === true)} />
      <label htmlFor={id} className="text-sm font-medium break-words">
        {massDeletionTick(notice.massDeletion!)}
      </label>
    </div>
  )
}

export function DeletionDialog({ open, onOpenChange, notices, onConfirm, keepNoteOf }: DeletionDialogProps) {
  // Ticks last one opening: each confirmation asks again.
  const [ticked, setTicked] = useState<ReadonlySet<string>>(new Set())
  useEffect(() => {
    if (open) setTicked(new Set())
  }, [open])
  const needed = notices.filter((notice) => notice.massDeletion !== null)
  const acknowledged = needed.filter((notice) => ticked.has(notice.projectId)).map((notice) => notice.projectId)
  const ready = acknowledged.length === needed.length
  const tick = (projectId: string, on: boolean) => setTicked((was) => withMember(was, projectId, on))

  return (
    <ConfirmDialog
      open={open}
      onOpenChange={onOpenChange}
      title={deletionTitle(notices)}
      description="These items don't exist in the source and will be deleted. This can't be undone."
      confirmLabel="Delete & sync"
      destructive
      confirmDisabled={!ready}
      wide
      onConfirm={() => onConfirm(acknowledged)}
    >
      <ul
        tabIndex={0}
        aria-label="Deletions by project"
        className="max-h-72 space-y-2 overflow-y-auto rounded-lg border bg-background px-3 py-2.5 outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        {notices.map((notice) => (
          <li key={notice.projectId} className="text-sm">
            <p className="break-words">{notice.text}</p>
            <p className="font-mono text-xs break-all text-muted-foreground">{notice.target}</p>
            {keepNoteOf && <KeepNoteView note={keepNoteOf(notice.projectId)} className="mt-1" />}
            {notice.massDeletion && (
              <Acknowledgement
                notice={notice}
                ticked={ticked.has(notice.projectId)}
                onTick={(on) => tick(notice.projectId, on)}
              />
            )}
          </li>
        ))}
      </ul>
    </ConfirmDialog>
  )
}
