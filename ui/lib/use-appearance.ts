// The appearance the page shows now, read from the "dark" class on <html>
// that the theme controller sets; re-renders when it changes.
import { useSyncExternalStore } from 'react'

function read(): 'light' | 'dark' {
  return document.documentElement.classList.contains('dark') ? 'dark' : 'light'
}

function subscribe(onChange: () => void): () => void {
  const observer = new MutationObserver(onChange)
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] })
  return () => observer.disconnect()
}

export function useDocumentAppearance(): 'light' | 'dark' {
  return useSyncExternalStore(subscribe, read, () => 'light')
}
