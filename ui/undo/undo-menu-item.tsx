// "Undo last sync…" in a project's menu. While the target has nothing to
// undo it stays in the menu, reachable and described, but does nothing.
import { Undo2 } from 'lucide-react'
import { useId, useSyncExternalStore } from 'react'
import { DropdownMenuItem } from '../components/ui/dropdown-menu'
import { Tip } from '../components/ui/tooltip'
import type { Availability, UndoController } from './undo-model'
import {
  NO_TARGET_TIP,
  NOTHING_TO_UNDO_TIP,
  UNDO_AVAILABLE_TIP,
  UNDO_CHECKING,
  UNDO_LAST_SYNC,
  unreadableTip,
} from './undo-texts'

export function availabilityTip(availability: Availability): string {
  switch (availability.state) {
    case 'checking':
      return UNDO_CHECKING
    case 'available':
      return UNDO_AVAILABLE_TIP
    case 'none':
      if (availability.reason === 'noTarget') return NO_TARGET_TIP
      if (availability.reason === 'unreadable') return unreadableTip(availability.message ?? '')
      return NOTHING_TO_UNDO_TIP
  }
}

export function UndoMenuItem({
  controller,
  target,
  onSelect,
}: {
  controller: UndoController
  target: string | null
  onSelect(): void
}) {
  const availability = useSyncExternalStore(controller.subscribe, () => controller.availability(target))
  const tipId = useId()
  const enabled = availability.state === 'available'
  const tip = availabilityTip(availability)
  return (
    <Tip content={tip} side="left">
      <DropdownMenuItem
        aria-disabled={!enabled}
        aria-describedby={tipId}
        data-unavailable={enabled ? undefined : ''}
        className="data-[unavailable]:opacity-50"
        onSelect={(event) => {
          if (!enabled) {
            event.preventDefault()
            return
          }
          onSelect()
        }}
      >
        <Undo2 />
        {UNDO_LAST_SYNC}
        <span id={tipId} hidden>
          {tip}
        </span>
      </DropdownMenuItem>
    </Tip>
  )
}
