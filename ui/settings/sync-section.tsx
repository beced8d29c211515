// "Sync": multi-threading and the thread count, kept runs, and how a scan
// decides what happens to each file.
import { ArrowRight, Info, Lock } from 'lucide-react'
import { Select, SelectContent, SelectItem, SelectSeparator, SelectTrigger } from '../components/ui/select'
import { Switch } from '../components/ui/switch'
import { cn } from '../lib/cn'
import { countWord } from '../lib/format'
import { ACTIONS, type ActionKind, toneText } from '../lib/vocabulary'
import { KeptRunsGroup } from './kept-runs-group'
import { SettingsGroup, SettingsRow } from './settings-layout'
import { type SettingsServices, useAppSettings, useShared } from './settings-services'
import {
  autoChoice,
  effectiveThreads,
  numberChoices,
  threadsDescription,
  threadsFromValue,
  threadsValue,
} from './threads'

export const MULTI_THREADED_DESCRIPTION =
  'Scan, copy, verify and delete several files at once. Fastest on SSDs; turn it off for hard disks (HDD) and network shares, where parallel access makes the drive seek.'
export const BUSY_FOOTER =
  'A scan or sync is running and keeps the threads it started with. These settings can be changed again once it has finished.'
export const CHANGE_DETECTION_TEXT =
  'How a scan decides what happens to each file in the scope. Size comes first; contents are only read when nothing but the time differs.'

// The blank inside "2 s" does not break.
export const CHANGE_DETECTION: ReadonlyArray<{ action: ActionKind; condition: string; result: string }> = [
  { action: 'copy', condition: 'Missing in the target', result: 'copied' },
  { action: 'update', condition: 'Size differs', result: 'overwritten' },
  {
    action: 'verify',
    condition: 'Same size, modification time differs by more than 2\u00a0s',
    result: 'contents compared — copied only if they differ',
  },
  { action: 'unchanged', condition: 'Same size and time (within 2\u00a0s)', result: 'skipped' },
  { action: 'delete', condition: 'Not in the source', result: 'deleted from the target' },
]

function PerformanceFooter({ busy, threads }: { busy: boolean; threads: number }) {
  if (busy) {
    return (
      <>
        <Lock aria-hidden="true" />
        <span>{BUSY_FOOTER}</span>
      </>
    )
  }
  return (
    <>
      <Info aria-hidden="true" />
      <span data-testid="threads-footer">
        Applies from the next scan or sync, which will use{' '}
        <strong className="font-semibold text-foreground">{countWord(threads, 'thread')}</strong>.
      </span>
    </>
  )
}

function ChangeDetection() {
  return (
    <SettingsGroup title="Change detection" text={CHANGE_DETECTION_TEXT}>
      <ul className="divide-y">
        {CHANGE_DETECTION.map(({ action, condition, result }) => {
          const { label, icon: Icon, tone } = ACTIONS[action]
          return (
            <li key={action} className="flex items-center gap-3 px-4 py-2.5 text-sm">
              <Icon aria-hidden="true" className={cn('size-4 shrink-0', toneText[tone])} />
              <span className={cn('w-20 shrink-0 font-medium', toneText[tone])}>{label}</span>
              <span className="sr-only">: </span>
              <span className="min-w-0 flex-[1.1] text-muted-foreground">{condition}</span>
              <ArrowRight aria-hidden="true" className="size-3.5 shrink-0 text-muted-foreground" />
              <span className="sr-only"> gives: </span>
              <span className="min-w-0 flex-1">{result}</span>
            </li>
          )
        })}
      </ul>
    </SettingsGroup>
  )
}

export function SyncSection({ services, busy }: { services: SettingsServices; busy: boolean }) {
  const { settings, status } = useAppSettings(services.settingsStore)
  const info = useShared(services.threadInfo)
  const switchDisabled = busy || status === 'idle' || status === 'loading'
  const threadsDisabled = switchDisabled || !settings.multiThreaded
  const update = services.settingsStore.update

  return (
    <div className="space-y-6">
      <SettingsGroup
        title="Performance"
        footer={<PerformanceFooter busy={busy} threads={effectiveThreads(settings, info)} />}
      >
        <SettingsRow
          label="Multi-threaded sync"
          description={MULTI_THREADED_DESCRIPTION}
          dimmed={switchDisabled}
          control={({ labelId, descriptionId }) => (
            <Switch
              checked={settings.multiThreaded}
              disabled={switchDisabled}
              onCheckedChange={(on) => update({ multiThreaded: on })}
              aria-labelledby={labelId}
              aria-describedby={descriptionId}
            />
          )}
        />
        <SettingsRow
          label="Threads"
          description={threadsDescription(settings, info.autoThreads)}
          dimmed={threadsDisabled}
          live
          control={({ labelId, descriptionId }) => (
            <Select
              value={threadsValue(settings.threads)}
              disabled={threadsDisabled}
              onValueChange={(value) => update({ threads: threadsFromValue(value) })}
            >
              <SelectTrigger aria-labelledby={labelId} aria-describedby={descriptionId} />
              <SelectContent>
                <SelectItem value="auto">{autoChoice(info.autoThreads).label}</SelectItem>
                <SelectSeparator />
                {numberChoices(settings.threads).map((choice) => (
                  <SelectItem key={choice.value} value={choice.value}>
                    {choice.label}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          )}
        />
      </SettingsGroup>
      <KeptRunsGroup services={services} busy={busy} />
      <ChangeDetection />
    </div>
  )
}
