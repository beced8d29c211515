// The settings dialog: "Sync", "Appearance" and "About". Changes apply at
// once and are saved by the settings store. The sections form a side bar
// when the dialog is at least 700 px wide and tabs above the content when
// it is narrower; the section last shown is remembered while the app runs.
import * as Tabs from '@radix-ui/react-tabs'
import { Info, Palette, RefreshCw, TriangleAlert, X, type LucideIcon } from 'lucide-react'
import { type RefObject, useEffect, useLayoutEffect, useRef, useState } from 'react'
import { Button } from '../components/ui/button'
import { Dialog, DialogClose, DialogContent, DialogDescription, DialogTitle } from '../components/ui/dialog'
import { cn } from '../lib/cn'
import { NOT_AVAILABLE } from '../lib/format'
import { toneBorder, toneSoft } from '../lib/vocabulary'
import { AboutSection } from './about-section'
import { AppearanceSection } from './appearance-section'
import { PRODUCT } from '../lib/product'
import { SETTINGS_BUTTON } from './settings-button'
import { type SettingsServices, pageSettingsServices, useAppSettings, useShared } from './settings-services'
import { SyncSection } from './sync-section'

export type SettingsSection = 'sync' | 'appearance' | 'about'

export const SETTINGS_SECTIONS: ReadonlyArray<{ id: SettingsSection; label: string; icon: LucideIcon }> = [
  { id: 'sync', label: 'Sync', icon: RefreshCw },
  { id: 'appearance', label: 'Appearance', icon: Palette },
  { id: 'about', label: 'About', icon: Info },
]

export const LOAD_FAILED_NOTICE =
  "Your saved settings couldn't be loaded. Changes apply now but won't be saved. Reopen Settings or restart the app to try again."

// The dialog is a side bar layout from this width on.
export const SIDE_BAR_MIN_WIDTH = 700
// The dialog's margin to the window on each side.
const WINDOW_MARGIN = 16

let remembered: SettingsSection = 'sync'

export interface SettingsDialogProps {
  open: boolean
  onOpenChange(open: boolean): void
  // Opens on this section instead of the remembered one.
  section?: SettingsSection
  // A batch is busy: the thread settings and installing an update wait.
  busy?: boolean
  services?: SettingsServices
}

function expectedWidth(): number {
  return typeof window === 'undefined' ? 880 : Math.min(880, window.innerWidth - 2 * WINDOW_MARGIN)
}

// Whether the element is at least `min` px wide, following its size.
function useWide(ref: RefObject<HTMLElement | null>, min: number): boolean {
  const [wide, setWide] = useState(() => expectedWidth() >= min)
  useLayoutEffect(() => {
    const element = ref.current
    if (!element || typeof ResizeObserver === 'undefined') return
    const measure = () => setWide(element.getBoundingClientRect().width >= min)
    measure()
    const observer = new ResizeObserver(measure)
    observer.observe(element)
    return () => observer.disconnect()
  }, [ref, min])
  return wide
}

function LoadFailedNotice() {
  return (
    <div
      role="note"
      className={cn(
        'flex items-start gap-2 rounded-lg border px-3 py-2.5 text-sm',
        toneSoft.warning,
        toneBorder.warning,
      )}
    >
      <TriangleAlert aria-hidden="true" className="mt-0.5 size-4 shrink-0" />
      <p>{LOAD_FAILED_NOTICE}</p>
    </div>
  )
}

function SettingsPanel({
  services,
  initial,
  busy,
}: {
  services: SettingsServices
  initial: SettingsSection
  busy: boolean
}) {
  const [section, setSection] = useState<SettingsSection>(initial)
  const contentRef = useRef<HTMLDivElement>(null)
  const wide = useWide(contentRef, SIDE_BAR_MIN_WIDTH)
  const { status } = useAppSettings(services.settingsStore)
  const about = useShared(services.aboutInfo)
  const current = SETTINGS_SECTIONS.find((s) => s.id === section)!

  useEffect(() => {
    remembered = section
  }, [section])

  const choose = (next: string) => {
    const found = SETTINGS_SECTIONS.find((s) => s.id === next)
    if (found) setSection(found.id)
  }

  return (
    <Tabs.Root
      ref={contentRef}
      value={section}
      onValueChange={choose}
      orientation={wide ? 'vertical' : 'horizontal'}
      activationMode="automatic"
      className={cn('flex h-full min-h-0', wide ? 'flex-row' : 'flex-col')}
      data-layout={wide ? 'side-bar' : 'tabs'}
    >
      {wide && (
        <div className="flex w-44 shrink-0 flex-col border-r bg-muted/40 p-3">
          <SectionList wide />
          <div className="mt-auto px-2 text-xs text-muted-foreground">
            <div className="font-medium text-foreground">{PRODUCT.name}</div>
            <div className="font-mono">{about.appVersion ?? NOT_AVAILABLE}</div>
          </div>
        </div>
      )}
      <div className="flex min-h-0 min-w-0 flex-1 flex-col">
        <div className="flex items-center gap-2 border-b px-5 py-3">
          <DialogTitle className="min-w-0 flex-1 truncate text-base">
            <span className="text-muted-foreground">Settings</span>
            <span className="text-muted-foreground"> / </span>
            <span className="font-semibold">{current.label}</span>
          </DialogTitle>
          <DialogDescription className="sr-only">
            Changes apply immediately and are saved automatically.
          </DialogDescription>
          <DialogClose asChild>
            <Button variant="ghost" size="icon" aria-label="Close settings" className="-mr-2 size-8">
              <X aria-hidden="true" />
            </Button>
          </DialogClose>
        </div>
        {!wide && (
          <div className="border-b px-5 py-2">
            <SectionList wide={false} />
          </div>
        )}
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-5" data-testid="settings-content">
          {status === 'failed' && (
            <div className="mb-5">
              <LoadFailedNotice />
            </div>
          )}
          <Tabs.Content value="sync" className="outline-none">
            <SyncSection services={services} busy={busy} />
          </Tabs.Content>
          <Tabs.Content value="appearance" className="outline-none">
            <AppearanceSection services={services} />
          </Tabs.Content>
          <Tabs.Content value="about" className="outline-none">
            <AboutSection services={services} busy={busy} />
          </Tabs.Content>
        </div>
      </div>
    </Tabs.Root>
  )
}

function SectionList({ wide }: { wide: boolean }) {
  return (
    <Tabs.List
      aria-label="Settings sections"
      className={cn('flex gap-1', wide ? 'flex-col' : 'inline-flex flex-row rounded-lg border bg-muted p-0.5')}
    >
      {SETTINGS_SECTIONS.map(({ id, label, icon: Icon }) => (
        <Tabs.Trigger
          key={id}
          value={id}
          data-section={id}
          className={cn(
            'inline-flex items-center gap-2 rounded-md px-2.5 py-1.5 text-sm transition-colors',
            wide ? 'text-muted-foreground' : 'text-foreground/75',
            'outline-none hover:bg-accent hover:text-foreground focus-visible:ring-2 focus-visible:ring-ring',
            'data-[state=active]:bg-card data-[state=active]:font-medium data-[state=active]:text-foreground data-[state=active]:shadow-sm',
            wide && 'w-full',
          )}
        >
          <Icon aria-hidden="true" className="size-4" />
          {label}
        </Tabs.Trigger>
      ))}
    </Tabs.List>
  )
}

export function isSettingsSection(value: unknown): value is SettingsSection {
  return SETTINGS_SECTIONS.some((s) => s.id === value)
}

const settingsButton = () => document.querySelector<HTMLElement>(`[data-slot="${SETTINGS_BUTTON}"]`)

export function SettingsDialog({ open, onOpenChange, section, busy = false, services: given }: SettingsDialogProps) {
  // The page's services are first needed when the dialog first opens.
  const active = given ?? (open ? pageSettingsServices() : null)

  // Opening retries a failed settings load and gathers what "About" and
  // "Sync" show (each once per run).
  useEffect(() => {
    if (!open || !active) return
    if (active.settingsStore.status() === 'failed') void active.settingsStore.load()
    void active.threadInfo.load()
    void active.aboutInfo.load()
  }, [open, active])

  const initial = section ?? remembered

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        className="h-[min(600px,calc(100vh-2rem))] w-[min(880px,calc(100vw-2rem))] overflow-hidden p-0"
        returnFocusTo={settingsButton}
        onOpenAutoFocus={(event) => {
          // Focus the current section's entry in the navigation.
          const content = event.currentTarget as HTMLElement | null
          const entry = content?.querySelector<HTMLElement>('[role="tab"][data-state="active"]')
          if (entry) {
            event.preventDefault()
            entry.focus()
          }
        }}
      >
        {active && <SettingsPanel services={active} initial={initial} busy={busy} />}
      </DialogContent>
    </Dialog>
  )
}
