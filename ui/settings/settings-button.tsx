// The gear in the header that opens the settings dialog; the dialog gives
// the focus back to it when what opened the dialog is gone (a toast).
import { Settings } from 'lucide-react'
import { Button } from '../components/ui/button'
import { Tip } from '../components/ui/tooltip'

export const SETTINGS_BUTTON = 'settings-button'

export function SettingsButton({ onOpen }: { onOpen?: () => void }) {
  return (
    <Tip content="Settings">
      <Button variant="ghost" size="icon" aria-label="Settings" data-slot={SETTINGS_BUTTON} onClick={onOpen}>
        <Settings />
      </Button>
    </Tip>
  )
}
