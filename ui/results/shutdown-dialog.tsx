// The countdown before the computer shuts down. "Cancel shutdown" has the
// focus; Escape and closing the dialog cancel too.
//
// Exports (stable): ShutdownDialog({ controller }), countdownAnnouncement(seconds).
import * as AlertPrimitive from '@radix-ui/react-alert-dialog'
import { Power } from 'lucide-react'
import { useRef, useSyncExternalStore } from 'react'
import { Button } from '../components/ui/button'
import type { ShutdownController } from './shutdown-controller'
import { COUNTDOWN_MS } from './shutdown-countdown'

const COUNTDOWN_SECS = COUNTDOWN_MS / 1000

export const SHUTDOWN_TEXT =
  'The sync finished without errors. This computer will shut down automatically — save any open work or cancel now.'

// Read out every ten seconds, then every second at the end: often enough to
// follow, not so often that nothing else can be heard.
export function countdownAnnouncement(seconds: number): string {
  const step = seconds <= 5 ? seconds : Math.ceil(seconds / 10) * 10
  return `Shutting down in ${step} ${step === 1 ? 'second' : 'seconds'}`
}

export function ShutdownDialog({ controller }: { controller: ShutdownController }) {
  const view = useSyncExternalStore(controller.subscribe, controller.get)
  const open = view.phase === 'counting'
  // Keeps the last count on screen while the dialog closes.
  const shown = useRef(COUNTDOWN_SECS)
  if (view.phase === 'counting') shown.current = view.secondsLeft
  const seconds = shown.current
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
          className="fixed top-1/2 left-1/2 z-50 grid w-[calc(100%-2rem)] max-w-md -translate-x-1/2 -translate-y-1/2 gap-4 rounded-xl border bg-card p-5 text-card-foreground shadow-xl"
          data-slot="shutdown-dialog"
        >
          <div className="flex items-start gap-3">
            <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-full bg-tone-warning-soft text-tone-warning">
              <Power aria-hidden="true" className="size-5" />
            </span>
            <div className="grid gap-1.5">
              <AlertPrimitive.Title className="text-base font-semibold tabular-nums">
                Shutting down in {seconds} s
              </AlertPrimitive.Title>
              <AlertPrimitive.Description className="text-sm text-muted-foreground">
                {SHUTDOWN_TEXT}
              </AlertPrimitive.Description>
            </div>
          </div>
          <div
            role="progressbar"
            aria-label="Time until shutdown"
            aria-valuemin={0}
            aria-valuemax={COUNTDOWN_SECS}
            aria-valuenow={seconds}
            aria-valuetext={`${seconds} s`}
            className="h-1.5 overflow-hidden rounded-full bg-muted"
          >
            <div
              className="h-full rounded-full bg-tone-warning transition-[width] duration-300 ease-linear motion-reduce:transition-none"
              style={{ width: `${(seconds / COUNTDOWN_SECS) * 100}%` }}
            />
          </div>
          <span className="sr-only" aria-live="polite">
            {open ? countdownAnnouncement(seconds) : ''}
          </span>
          <div className="flex justify-end gap-2">
            <AlertPrimitive.Cancel asChild>
              <Button variant="outline">Cancel shutdown</Button>
            </AlertPrimitive.Cancel>
            {/* Not the dialog's own action: closing it would count as cancelling. */}
            <Button variant="destructive" onClick={() => controller.shutDownNow()}>
              Shut down now
            </Button>
          </div>
        </AlertPrimitive.Content>
      </AlertPrimitive.Portal>
    </AlertPrimitive.Root>
  )
}
