// How the vocabulary appears on screen: tinted badges, outcome icons.
import type { ReactNode } from 'react'
import { Tip } from './ui/tooltip'
import { cn } from '../lib/cn'
import { ACTIONS, type ActionKind } from '../lib/vocabulary/actions'
import { OUTCOMES, type Outcome } from '../lib/vocabulary/outcomes'
import { reasonText } from '../lib/vocabulary/reasons'
import { toneSoft, toneText, type Tone } from '../lib/vocabulary/tones'

export function ToneBadge({ tone, className, children }: { tone: Tone; className?: string; children: ReactNode }) {
  return (
    <span
      data-tone={tone}
      className={cn(
        'inline-flex items-center gap-1 rounded-md px-1.5 py-0.5 text-xs font-medium whitespace-nowrap [&_svg]:size-3.5',
        toneSoft[tone],
        className,
      )}
    >
      {children}
    </span>
  )
}

// A plan entry's action badge ("copy", "update", …); its tooltip is the
// entry's reason when one is given, else the action's description.
export function ActionBadge({
  action,
  reason,
  className,
}: {
  action: ActionKind
  reason?: string
  className?: string
}) {
  const info = ACTIONS[action]
  return (
    <Tip lazy content={reason ? reasonText(reason) : info.description}>
      <span tabIndex={-1} className="inline-flex">
        <ToneBadge tone={info.tone} className={cn('font-mono', className)}>
          {info.badge}
        </ToneBadge>
      </span>
    </Tip>
  )
}

// The outcome's icon alone in the tone's colour, named by its label.
export function OutcomeIcon({ outcome, className }: { outcome: Outcome; className?: string }) {
  const { icon: Icon, label, tone } = OUTCOMES[outcome]
  return <Icon role="img" aria-label={label} className={cn('size-4 shrink-0', toneText[tone], className)} />
}

// The outcome's icon in a round tinted badge.
export function OutcomeBadge({ outcome, className }: { outcome: Outcome; className?: string }) {
  const { icon: Icon, label, tone } = OUTCOMES[outcome]
  return (
    <span
      role="img"
      aria-label={label}
      data-tone={tone}
      className={cn('inline-flex size-7 shrink-0 items-center justify-center rounded-full', toneSoft[tone], className)}
    >
      <Icon aria-hidden="true" className="size-4" />
    </span>
  )
}
