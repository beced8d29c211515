// Under a plan that replaces or deletes: whether those files are kept for
// undo or go for good (an icon and the words say which, not the colour).
import { ArchiveRestore, TriangleAlert } from 'lucide-react'
import { cn } from '../lib/cn'
import type { KeepNote } from './review-model'

export function KeepNoteView({ note, className }: { note: KeepNote | null; className?: string }) {
  if (note === null) return null
  const Icon = note.kept ? ArchiveRestore : TriangleAlert
  return (
    <p
      data-slot="keep-note"
      className={cn(
        'flex items-start gap-1.5 text-xs',
        note.kept ? 'text-muted-foreground' : 'text-tone-warning',
        className,
      )}
    >
      <Icon aria-hidden="true" className="mt-px size-3.5 shrink-0" />
      <span>
        {note.text}
        {note.adds && <> {note.adds}</>}
      </span>
    </p>
  )
}
