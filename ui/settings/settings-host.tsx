// The settings dialog as the main screen renders it: the page's services,
// the batch's busy flag handed on to the update controller, and whether
// the dialog is open for the update toast.
import { useEffect } from 'react'
import { pageUpdateController, setSettingsDialogOpen } from './page-updates'
import { SettingsDialog, isSettingsSection } from './settings-dialog'

export interface SettingsHostProps {
  open: boolean
  onOpenChange(open: boolean): void
  section?: string
  busy?: boolean
}

export function SettingsHost({ open, onOpenChange, section, busy = false }: SettingsHostProps) {
  useEffect(() => {
    setSettingsDialogOpen(open)
  }, [open])
  useEffect(() => {
    pageUpdateController().setBusy(busy)
  }, [busy])
  return (
    <SettingsDialog
      open={open}
      onOpenChange={onOpenChange}
      section={isSettingsSection(section) ? section : undefined}
      busy={busy}
    />
  )
}
