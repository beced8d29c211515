// The header shown on every screen: the logo tile, the product's name and
// line, whatever the current screen puts at the right (`actions`), and the
// settings gear.
import { Box } from 'lucide-react'
import type { ReactNode } from 'react'
import { PRODUCT } from '../lib/product'
import { SettingsButton } from '../settings/settings-button'

export const APP_SUBTITLE = 'Mirror the parts of a Unity project that matter — Library and friends stay untouched.'

export interface AppHeaderProps {
  actions?: ReactNode
  onOpenSettings?: () => void
}

export function AppHeader({ actions, onOpenSettings }: AppHeaderProps) {
  return (
    <header className="flex items-center gap-3 border-b bg-card/60 px-5 py-3">
      <div
        aria-hidden="true"
        className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-primary text-primary-foreground shadow-sm"
      >
        <Box className="size-5" strokeWidth={2.25} />
      </div>
      <div className="min-w-0 flex-1">
        <h1 className="text-base leading-tight font-semibold tracking-tight">{PRODUCT.name}</h1>
        <p className="truncate text-xs text-muted-foreground">{APP_SUBTITLE}</p>
      </div>
      <div className="flex shrink-0 items-center gap-2">
        {actions}
        <SettingsButton onOpen={onOpenSettings} />
      </div>
    </header>
  )
}
