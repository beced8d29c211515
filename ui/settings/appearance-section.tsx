// "Appearance": the theme.
import { Monitor, Moon, Sun } from 'lucide-react'
import { Segmented, type SegmentedOption } from '../components/ui/segmented'
import type { ThemePreference } from '../lib/records'
import { SettingsGroup, SettingsRow } from './settings-layout'
import { type SettingsServices, useAppSettings } from './settings-services'

export const THEME_DESCRIPTION = "System follows the system's light/dark setting, also when it changes."

const THEME_OPTIONS: readonly SegmentedOption<ThemePreference>[] = [
  { value: 'system', label: 'System', icon: Monitor },
  { value: 'light', label: 'Light', icon: Sun },
  { value: 'dark', label: 'Dark', icon: Moon },
]

export function AppearanceSection({ services }: { services: SettingsServices }) {
  const { settings } = useAppSettings(services.settingsStore)
  return (
    <SettingsGroup title="Theme">
      <SettingsRow
        label="Theme"
        description={THEME_DESCRIPTION}
        control={({ labelId, descriptionId }) => (
          <Segmented
            value={settings.theme}
            options={THEME_OPTIONS}
            onChange={(theme) => services.settingsStore.update({ theme })}
            aria-labelledby={labelId}
            aria-describedby={descriptionId}
          />
        )}
      />
    </SettingsGroup>
  )
}
