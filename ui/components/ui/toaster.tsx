// The one toast area of the window (sonner). Toasts follow the page's
// light or dark appearance as the theme controller sets it.
import { memo } from 'react'
import { Toaster as Sonner } from 'sonner'
import { useDocumentAppearance } from '../../lib/use-appearance'

// Memoised: the toaster reads the document's style when it renders, so it
// must not redraw with every change of the screen around it.
export const Toaster = memo(function Toaster() {
  const appearance = useDocumentAppearance()
  return <Sonner theme={appearance} position="bottom-right" closeButton richColors={false} />
})
