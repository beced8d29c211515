// "Delete “{name}”?": asked before a project leaves the list, from the
// list's menu and from the editor. No file or folder is touched.
import { ConfirmDialog } from '../ui/alert-dialog'

export interface DeleteProjectDialogProps {
  name: string | null
  onOpenChange(open: boolean): void
  onConfirm(): void
}

export function DeleteProjectDialog({ name, onOpenChange, onConfirm }: DeleteProjectDialogProps) {
  return (
    <ConfirmDialog
      open={name !== null}
      onOpenChange={onOpenChange}
      title={`Delete “${name ?? ''}”?`}
      description="The project is removed from the list. No files are deleted — the source and target folders stay as they are."
      confirmLabel="Delete project"
      destructive
      onConfirm={onConfirm}
    />
  )
}
