// The building blocks of every settings section: a group (title, optional
// text, a card of rows, optional footer) and a row (label, optional
// description, control at the right).
import { type ReactNode, useId } from 'react'
import { Card } from '../components/ui/card'
import { cn } from '../lib/cn'

export function SettingsGroup({
  title,
  text,
  footer,
  children,
}: {
  title: string
  text?: ReactNode
  footer?: ReactNode
  children: ReactNode
}) {
  const id = useId()
  return (
    <section aria-labelledby={id} className="space-y-2">
      <div className="space-y-0.5 px-1">
        <h3 id={id} className="text-sm font-semibold">
          {title}
        </h3>
        {text && <p className="text-xs text-muted-foreground">{text}</p>}
      </div>
      <Card className="divide-y overflow-hidden">{children}</Card>
      {footer && (
        <div
          data-slot="group-footer"
          className="flex items-start gap-1.5 px-1 text-xs text-muted-foreground [&_svg]:mt-px [&_svg]:size-3.5 [&_svg]:shrink-0"
        >
          {footer}
        </div>
      )}
    </section>
  )
}

// `control` receives the ids of the label and the description, for its
// aria-labelledby and aria-describedby.
export function SettingsRow({
  label,
  description,
  control,
  dimmed,
  live,
  className,
}: {
  label: ReactNode
  description?: ReactNode
  control?: (ids: { labelId: string; descriptionId: string | undefined }) => ReactNode
  dimmed?: boolean
  // The description is announced politely when it changes.
  live?: boolean
  className?: string
}) {
  const labelId = useId()
  const descriptionId = useId()
  const hasDescription = description !== undefined && description !== null
  return (
    <div className={cn('flex items-center gap-4 px-4 py-3', dimmed && 'opacity-60', className)}>
      <div className="min-w-0 flex-1 space-y-0.5">
        <div id={labelId} className="text-sm font-medium">
          {label}
        </div>
        {(hasDescription || live) && (
          <div id={descriptionId} aria-live={live ? 'polite' : undefined} className="text-xs text-muted-foreground">
            {description}
          </div>
        )}
      </div>
      {control && (
        <div className="shrink-0">
          {control({ labelId, descriptionId: hasDescription ? descriptionId : undefined })}
        </div>
      )}
    </div>
  )
}
