// What a transport between page and core provides. Two exist: the window
// shell's WebKit message handler (webkit.ts) and the test bridge's loopback
// HTTP with Server-Sent Events (http.ts).

export type Unlisten = () => void
export type EventHandler = (payload: unknown) => void

export interface Transport {
  readonly kind: 'webkit' | 'http'
  // Calls a command or shell operation by name. Resolves with its JSON
  // value; rejects with a CommandError carrying the core's sentence, or with
  // an Error when the call could not be delivered.
  call(cmd: string, args: Record<string, unknown>): Promise<unknown>
  // Resolves once events named `event` will reach `handler`, in the order
  // the core sent them.
  listen(event: string, handler: EventHandler): Promise<Unlisten>
}

// A command that was delivered and refused: the message is the core's (or
// the shell's) sentence for the user, shown unchanged; the kind, where the
// caller must tell the failure apart ("cancelled" for a cancelled scan, the
// updater's kinds), or null.
export class CommandError extends Error {
  readonly kind: string | null

  constructor(message: string, kind: string | null = null) {
    super(message)
    this.name = 'CommandError'
    this.kind = kind
  }
}
