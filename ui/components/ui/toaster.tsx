// The one toast area of the window (sonner). Toasts follow the page's
// light or dark appearance as the theme controller sets it.
//
// They appear at the top, centred over the header's middle, where the
// title and its line are and no control is: the header's buttons sit at
// its ends, and every screen's own buttons are below it or in the bar at
// the bottom. At the window's smallest width (760 px) the space between
// the title and the header's buttons is just wide enough for one toast.
import { type CSSProperties, memo } from 'react'
import { Toaster as Sonner } from 'sonner'
import { useDocumentAppearance } from '../../lib/use-appearance'

const TOAST_WIDTH = '340px'

// Memoised: the toaster reads the document's style when it renders, so it
// must not redraw with every change of the screen around it.
export const Toaster = memo(function Toaster() {
  const appearance = useDocumentAppearance()
  return (
    <Sonner
      theme={appearance}
      position="top-center"
      offset={{ top: 8 }}
      style={{ '--width': TOAST_WIDTH } as CSSProperties}
      closeButton
      richColors={false}
    />
  )
})
