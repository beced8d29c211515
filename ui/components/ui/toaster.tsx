// The one toast area of the window (sonner). Toasts follow the page's
// light or dark appearance as the theme controller sets it.
import { Toaster as Sonner } from 'sonner'
import { useDocumentAppearance } from '../../lib/use-appearance'

export function Toaster() {
  const appearance = useDocumentAppearance()
  return <Sonner theme={appearance} position="bottom-right" closeButton richColors={false} />
}
