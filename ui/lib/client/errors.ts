// Turning any failure into the one line of text the user sees.

import { CommandError } from '../bridge'

// A string is used unchanged; an Error gives its message; any other object
// with a string `message` gives that; anything else its JSON text, or its
// plain string form when it cannot be written as JSON.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  if (error !== null && typeof error === 'object') {
    const message = (error as { message?: unknown }).message
    if (typeof message === 'string') return message
  }
  try {
    const json = JSON.stringify(error)
    // undefined, functions and symbols have no JSON text.
    if (typeof json === 'string') return json
  } catch {
    // cyclic or BigInt: fall through to the plain form
  }
  return String(error)
}

// A scan that cancel_operation ended: the core says so by the failure's
// kind, whatever its sentence.
export function isCancellation(error: unknown): boolean {
  return error instanceof CommandError && error.kind === 'cancelled'
}
