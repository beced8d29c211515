// The product's name and line, and what "About" shows besides. The maker,
// the addresses and the closing notice are this build's own.
export const PRODUCT = {
  name: 'Vellamir',
  description: 'Mirror the non-regenerable parts of Unity projects',
  maker: 'Corvatek',
  website: 'https://corvatek.de',
  repository: 'https://github.com/corvatek/vellamir',
  notice: '© 2026 Corvatek. Made for game developers who keep their work safe.',
} as const

// An address as shown: without its scheme and a trailing "/".
export function addressWithoutScheme(url: string): string {
  return url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '').replace(/\/$/, '')
}
