// Asked before a sync that deletes: which targets lose how many files and
// folders. "Delete & sync" starts the sync; "Cancel" or Escape go back.
import * as AlertPrimitive from '@radix-ui/react-alert-dialog'
import { Button } from '../components/ui/button'
import { type DeletionNotice, deletionTitle } from './review-model'

export interface DeletionDialogProps {
  open: boolean
  onOpenChange(open: boolean): void
  notices: readonly DeletionNotice[]
  onConfirm(): void
}

export function DeletionDialog({ open, onOpenChange, notices, onConfirm }: DeletionDialogProps) {
  return (
    <AlertPrimitive.Root open={open} onOpenChange={onOpenChange}>
      <AlertPrimitive.Portal>
        <AlertPrimitive.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <AlertPrimitive.Content className="fixed top-1/2 left-1/2 z-50 grid w-[calc(100%-2rem)] max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 rounded-xl border bg-card p-5 text-card-foreground shadow-xl">
          <div className="grid gap-1.5">
            <AlertPrimitive.Title className="text-base font-semibold">{deletionTitle(notices)}</AlertPrimitive.Title>
            <AlertPrimitive.Description className="text-sm text-muted-foreground">
              These items don&apos;t exist in the source and will be deleted. This can&apos;t be undone.
            </AlertPrimitive.Description>
          </div>
          <ul
            tabIndex={0}
            aria-label="Deletions by project"
            className="max-h-56 space-y-2 overflow-y-auto rounded-lg border bg-background px-3 py-2.5 outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            {notices.map((notice) => (
              <li key={notice.projectId} className="text-sm">
                <p className="break-words">{notice.text}</p>
                <p className="font-mono text-xs break-all text-muted-foreground">{notice.target}</p>
              </li>
            ))}
          </ul>
          <div className="flex justify-end gap-2">
            <AlertPrimitive.Cancel asChild>
              <Button variant="outline">Cancel</Button>
            </AlertPrimitive.Cancel>
            <AlertPrimitive.Action asChild>
              <Button variant="destructive" onClick={onConfirm}>
                Delete &amp; sync
              </Button>
            </AlertPrimitive.Action>
          </div>
        </AlertPrimitive.Content>
      </AlertPrimitive.Portal>
    </AlertPrimitive.Root>
  )
}
