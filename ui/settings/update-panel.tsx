// The update panel of "About": the offered version, its notes, the
// download's progress, and the button that downloads and installs it.
import { Download, Info, Lock } from 'lucide-react'
import { Button } from '../components/ui/button'
import { Spinner } from '../components/ui/spinner'
import { cn } from '../lib/cn'
import { NOT_AVAILABLE, formatPercent, formatShortDate, formatSize } from '../lib/format'
import { toneBorder, toneSoft } from '../lib/vocabulary'
import { type DownloadProgress, type UpdateInfo, type UpdateState, updateKnown } from './update-controller'

export const INSTALLING_TEXT = 'Starting the installer. The app closes now and restarts when the update is installed.'
export const BUSY_HINT =
  'A scan or sync is running. Installing closes the app and would stop it, so this is possible again once it has finished.'
export const RESTART_HINT = 'The app closes to install the update and restarts automatically.'

// "{percent} · {done} of {total}" when the size is known, else what has come.
export function downloadProgressText(progress: DownloadProgress): string {
  const { downloaded, total } = progress
  if (total === null) return formatSize(downloaded)
  const done = Math.min(downloaded, total)
  return `${formatPercent(total > 0 ? done / total : 0)} · ${formatSize(done)} of ${formatSize(total)}`
}

export function installButtonLabel(state: UpdateState): string {
  switch (state.status) {
    case 'downloading':
      return 'Downloading…'
    case 'installing':
      return 'Installing…'
    case 'error':
      return 'Try again'
    case 'available':
      return state.downloaded ? 'Install and restart' : 'Download and install'
    default:
      return 'Download and install'
  }
}

// The busy hint shows while a batch runs, unless the update is already on
// its way.
export function showsBusyHint(state: UpdateState, busy: boolean): boolean {
  return busy && state.status !== 'downloading' && state.status !== 'installing'
}

function ReleaseLine({ update }: { update: UpdateInfo }) {
  const released = update.date === null ? '' : `Released ${formatShortDate(Date.parse(update.date))} · `
  return (
    <p className="text-xs text-muted-foreground">
      {released}You have <span className="font-mono">{update.currentVersion ?? NOT_AVAILABLE}</span>
    </p>
  )
}

function ProgressBar({ progress }: { progress: DownloadProgress }) {
  const { downloaded, total } = progress
  const known = total !== null && total > 0
  const percent = known ? Math.min(100, Math.max(0, (downloaded / total) * 100)) : 0
  return (
    <div
      role="progressbar"
      aria-label="Downloading the update"
      aria-valuemin={known ? 0 : undefined}
      aria-valuemax={known ? 100 : undefined}
      aria-valuenow={known ? Math.floor(percent) : undefined}
      className="relative h-1.5 overflow-hidden rounded-full bg-muted"
    >
      <div
        className={cn('absolute inset-y-0 left-0 rounded-full bg-tone-info', !known && 'w-1/3 animate-pulse')}
        style={known ? { width: `${percent}%` } : undefined}
      />
    </div>
  )
}

export function UpdatePanel({ state, busy, onInstall }: { state: UpdateState; busy: boolean; onInstall(): void }) {
  const update = updateKnown(state)
  if (!update) return null
  const blocked = showsBusyHint(state, busy)
  const working = state.status === 'downloading' || state.status === 'installing'
  const failure = state.status === 'error' && state.during !== 'check' ? state.message : null

  return (
    <section
      aria-label={`Update to version ${update.version}`}
      className="space-y-3 px-4 py-4"
      data-testid="update-panel"
    >
      <div className="flex items-center gap-3">
        <div
          aria-hidden="true"
          className={cn('flex size-9 shrink-0 items-center justify-center rounded-lg', toneSoft.info)}
        >
          <Download className="size-4" />
        </div>
        <div className="min-w-0 space-y-0.5">
          <p className="text-sm font-medium">
            Version <span className="font-mono">{update.version}</span> is available
          </p>
          <ReleaseLine update={update} />
        </div>
      </div>

      {update.notes && (
        <div
          role="region"
          aria-label="Release notes"
          tabIndex={0}
          className="max-h-32 overflow-y-auto rounded-md border bg-muted/40 px-3 py-2 text-xs whitespace-pre-wrap outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          {update.notes}
        </div>
      )}

      {state.status === 'downloading' && (
        <div className="space-y-1.5">
          <ProgressBar progress={state.progress} />
          <p className="text-xs text-muted-foreground tabular-nums">
            Downloading… {downloadProgressText(state.progress)}
          </p>
        </div>
      )}

      {state.status === 'installing' && (
        <p className="flex items-center gap-2 text-xs text-muted-foreground">
          <Spinner className="size-3.5" />
          {INSTALLING_TEXT}
        </p>
      )}

      {failure && (
        <p
          role="alert"
          className={cn('rounded-md border px-3 py-2 text-xs', toneSoft.destructive, toneBorder.destructive)}
        >
          {failure}
        </p>
      )}

      <div className="flex items-center gap-3">
        <p className="flex min-w-0 flex-1 items-start gap-1.5 text-xs text-muted-foreground">
          {blocked ? (
            <>
              <Lock aria-hidden="true" className="mt-px size-3.5 shrink-0 text-tone-warning" />
              {BUSY_HINT}
            </>
          ) : (
            <>
              <Info aria-hidden="true" className="mt-px size-3.5 shrink-0" />
              {RESTART_HINT}
            </>
          )}
        </p>
        <Button size="sm" disabled={blocked || working} onClick={onInstall}>
          {working ? <Spinner /> : <Download aria-hidden="true" />}
          {installButtonLabel(state)}
        </Button>
      </div>
    </section>
  )
}
