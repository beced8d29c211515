// The focus return every dialog, confirmation and countdown shares: put
// `marker` inside the dialog's content and hand `onCloseAutoFocus` to it.
// The marker notes the focused control as the content first renders (a
// menu item that opened the dialog is still there then); closing focuses
// it again, or the fallback, or the screen's heading.
import { type ReactNode, type RefObject, useCallback, useLayoutEffect, useRef, useState } from 'react'
import { focusOrigin, returnFocus } from '../../lib/focus-return'

function OriginMarker({ origin }: { origin: RefObject<HTMLElement | null> }) {
  const [opener] = useState(focusOrigin)
  useLayoutEffect(() => {
    origin.current = opener
  }, [origin, opener])
  return null
}

export function useReturnFocus(fallback?: () => HTMLElement | null): {
  marker: ReactNode
  onCloseAutoFocus(event: Event): void
} {
  const origin = useRef<HTMLElement | null>(null)
  const latestFallback = useRef(fallback)
  latestFallback.current = fallback
  const onCloseAutoFocus = useCallback((event: Event) => {
    event.preventDefault()
    returnFocus(origin.current, latestFallback.current)
    origin.current = null
  }, [])
  return { marker: <OriginMarker origin={origin} />, onCloseAutoFocus }
}
