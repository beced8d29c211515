// The gear in the header that opens the settings dialog.
import { Settings } from 'lucide-react'
import { Button } from '../components/ui/button'
import { Tip } from '../components/ui/tooltip'

export function SettingsButton({ onOpen }: { onOpen?: () => void }) {
  return (
    <Tip content="Settings">
      <Button variant="ghost" size="icon" aria-label="Settings" onClick={onOpen}>
        <Settings />
      </Button>
    </Tip>
  )
}
