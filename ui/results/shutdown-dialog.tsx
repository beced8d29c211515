// The countdown before the computer shuts down. It opens on its own at the
// end of a sync, where the pointer still rests on the button that started
// it: "Cancel shutdown" has the focus and sits at the right, where a
// confirmation's action was; "Shut down now" never opens under the
// pointer, and only a press that begins on it counts. Escape and closing
// the dialog cancel too.
import * as AlertPrimitive from '@radix-ui/react-alert-dialog'
import { Power } from 'lucide-react'
import { useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react'
import { Button } from '../components/ui/button'
import { useReturnFocus } from '../components/ui/use-return-focus'
import { lastPointer, shiftClearOfPointer, shiftUnderPointer } from '../lib/pointer'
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

// The dialog's content: mounted while the countdown runs.
function Countdown({ controller, seconds }: { controller: ShutdownController; seconds: number }) {
  const focus = useReturnFocus()
  const content = useRef<HTMLDivElement>(null)
  const danger = useRef<HTMLButtonElement>(null)
  const safe = useRef<HTMLButtonElement>(null)
  const [shift, setShift] = useState(0)
  // Set by a press that begins on "Shut down now" itself.
  const pressed = useRef(false)

  // Before the first paint: "Cancel shutdown" under the pointer when it
  // rests within its width (the confirmation before was another size), and
  // "Shut down now" away from it in any case.
  useLayoutEffect(() => {
    if (!content.current || !danger.current || !safe.current) return
    const pointer = lastPointer()
    const box = content.current.getBoundingClientRect()
    const under = shiftUnderPointer(safe.current.getBoundingClientRect(), box, pointer, window.innerHeight)
    const moved = (rect: DOMRect) => ({
      top: rect.top + under,
      bottom: rect.bottom + under,
      left: rect.left,
      right: rect.right,
    })
    const clear = shiftClearOfPointer(
      moved(danger.current.getBoundingClientRect()),
      moved(box),
      pointer,
      window.innerHeight,
    )
    setShift(under + clear)
  }, [])

  return (
    <AlertPrimitive.Content
      ref={content}
      className="fixed top-1/2 left-1/2 z-50 grid w-[calc(100%-2rem)] max-w-md -translate-x-1/2 -translate-y-1/2 gap-4 rounded-xl border bg-card p-5 text-card-foreground shadow-xl"
      style={shift === 0 ? undefined : { marginTop: shift }}
      data-slot="shutdown-dialog"
      onCloseAutoFocus={focus.onCloseAutoFocus}
    >
      {focus.marker}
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
        {countdownAnnouncement(seconds)}
      </span>
      <div className="flex flex-row-reverse justify-between gap-2">
        <AlertPrimitive.Cancel asChild>
          <Button ref={safe} variant="outline">
            Cancel shutdown
          </Button>
        </AlertPrimitive.Cancel>
        {/* Not the dialog's own action: closing it would count as cancelling. */}
        <Button
          ref={danger}
          variant="destructive"
          onPointerDown={() => {
            pressed.current = true
          }}
          onClick={(event) => {
            // A pointer's click (detail above 0) counts only when its press
            // began here; the keyboard's has no press.
            if (event.detail > 0 && !pressed.current) return
            controller.shutDownNow()
          }}
        >
          Shut down now
        </Button>
      </div>
    </AlertPrimitive.Content>
  )
}

export function ShutdownDialog({ controller }: { controller: ShutdownController }) {
  const view = useSyncExternalStore(controller.subscribe, controller.get)
  const open = view.phase === 'counting'
  // Keeps the last count on screen while the dialog closes.
  const shown = useRef(COUNTDOWN_SECS)
  if (view.phase === 'counting') shown.current = view.secondsLeft
  return (
    <AlertPrimitive.Root
      open={open}
      onOpenChange={(next) => {
        if (!next) controller.cancel()
      }}
    >
      <AlertPrimitive.Portal>
        <AlertPrimitive.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Countdown controller={controller} seconds={shown.current} />
      </AlertPrimitive.Portal>
    </AlertPrimitive.Root>
  )
}
