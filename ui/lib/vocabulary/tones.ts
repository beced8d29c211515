// The six tones every status is shown in. Each has a text colour and a
// tinted background with matching text; light and dark shades live in
// styles.css (--tone-*).

export type Tone = 'success' | 'warning' | 'info' | 'violet' | 'destructive' | 'muted'

export const TONES: readonly Tone[] = ['success', 'warning', 'info', 'violet', 'destructive', 'muted']

// Text colour alone (icons, amounts).
export const toneText: Record<Tone, string> = {
  success: 'text-tone-success',
  warning: 'text-tone-warning',
  info: 'text-tone-info',
  violet: 'text-tone-violet',
  destructive: 'text-tone-destructive',
  muted: 'text-tone-muted',
}

// Tinted background with matching text (badges, tiles, notices).
export const toneSoft: Record<Tone, string> = {
  success: 'bg-tone-success-soft text-tone-success',
  warning: 'bg-tone-warning-soft text-tone-warning',
  info: 'bg-tone-info-soft text-tone-info',
  violet: 'bg-tone-violet-soft text-tone-violet',
  destructive: 'bg-tone-destructive-soft text-tone-destructive',
  muted: 'bg-tone-muted-soft text-tone-muted',
}

// A border in the tone (notices, highlighted cards).
export const toneBorder: Record<Tone, string> = {
  success: 'border-tone-success/40',
  warning: 'border-tone-warning/40',
  info: 'border-tone-info/40',
  violet: 'border-tone-violet/40',
  destructive: 'border-tone-destructive/40',
  muted: 'border-border',
}
