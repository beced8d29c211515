// One polite live region for the whole page, so status that changes while
// its screen is being replaced (a batch's phase) is still read out. It sits
// in the document from the first announcement on, visually hidden.
export const ANNOUNCER_ID = 'vellamir-announcer'

function region(): HTMLElement | null {
  if (typeof document === 'undefined' || !document.body) return null
  let element = document.getElementById(ANNOUNCER_ID)
  if (!element) {
    element = document.createElement('div')
    element.id = ANNOUNCER_ID
    element.setAttribute('role', 'status')
    element.setAttribute('aria-live', 'polite')
    element.setAttribute('aria-atomic', 'true')
    element.className = 'sr-only'
    document.body.appendChild(element)
  }
  return element
}

let latest = 0

// An empty text clears the region without announcing anything.
export function announcePolitely(text: string): void {
  const element = region()
  if (!element) return
  // The same text twice in a row is a new announcement: empty the region
  // first and fill it on the next frame (unless a newer text came since).
  const call = ++latest
  element.textContent = ''
  if (text === '') return
  const fill = () => {
    if (call === latest) element.textContent = text
  }
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(fill)
  else fill()
}
