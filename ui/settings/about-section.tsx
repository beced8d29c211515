// "About": the product, its version and updates, the maker's links and
// what the program runs on.
import { Box, CircleAlert, CircleCheck, ExternalLink, Globe, RefreshCw } from 'lucide-react'
import { Fragment, type ReactNode } from 'react'
import { toast } from 'sonner'
import { Button } from '../components/ui/button'
import { Spinner } from '../components/ui/spinner'
import { errorText } from '../lib/client'
import { NOT_AVAILABLE } from '../lib/format'
import { PRODUCT, addressWithoutScheme } from '../lib/product'
import { SettingsGroup, SettingsRow } from './settings-layout'
import { type SettingsServices, useShared, useUpdateState } from './settings-services'
import { UpdatePanel } from './update-panel'
import { type UpdateState, updateKnown } from './update-controller'

export const OPEN_FAILED_TITLE = "Couldn't open the browser"

export function updateStatusText(state: UpdateState): ReactNode {
  if (state.status === 'checking') return 'Checking for updates…'
  if (state.status === 'up-to-date') {
    return (
      <span className="inline-flex items-center gap-1">
        <CircleCheck aria-hidden="true" className="size-3.5 text-tone-success" />
        You're up to date.
      </span>
    )
  }
  if (state.status === 'error' && state.during === 'check') {
    return (
      <span className="inline-flex items-start gap-1">
        <CircleAlert aria-hidden="true" className="mt-px size-3.5 shrink-0 text-tone-destructive" />
        <span>Couldn't check for updates. {state.message}</span>
      </span>
    )
  }
  const update = updateKnown(state)
  if (update) return `Version ${update.version} is available.`
  return 'Current version of the application.'
}

function CheckButton({ state, onCheck }: { state: UpdateState; onCheck(): void }) {
  const checking = state.status === 'checking'
  const failed = state.status === 'error' && state.during === 'check'
  const disabled = checking || state.status === 'downloading' || state.status === 'installing'
  return (
    <Button variant="outline" size="sm" disabled={disabled} onClick={onCheck}>
      {checking ? <Spinner /> : <RefreshCw aria-hidden="true" />}
      {checking ? 'Checking…' : failed ? 'Try again' : 'Check for updates'}
    </Button>
  )
}

// The repository's mark (from GitHub's Octicons, MIT).
function GitHubMark() {
  return (
    <svg aria-hidden="true" viewBox="0 0 16 16" fill="currentColor">
      <path d="M8 0C3.58 0 0 3.58 0 8c0 3.54 2.29 6.53 5.47 7.59.4.07.55-.17.55-.38 0-.19-.01-.82-.01-1.49-2.01.37-2.53-.49-2.69-.94-.09-.23-.48-.94-.82-1.13-.28-.15-.68-.52-.01-.53.63-.01 1.08.58 1.23.82.72 1.21 1.87.87 2.33.66.07-.52.28-.87.51-1.07-1.78-.2-3.64-.89-3.64-3.95 0-.87.31-1.59.82-2.15-.08-.2-.36-1.02.08-2.12 0 0 .67-.21 2.2.82.64-.18 1.32-.27 2-.27.68 0 1.36.09 2 .27 1.53-1.04 2.2-.82 2.2-.82.44 1.1.16 1.92.08 2.12.51.56.82 1.27.82 2.15 0 3.07-1.87 3.75-3.65 3.95.29.25.54.73.54 1.48 0 1.07-.01 1.93-.01 2.2 0 .21.15.46.55.38A8.01 8.01 0 0 0 16 8c0-4.42-3.58-8-8-8Z" />
    </svg>
  )
}

// An address that may break after every "/".
function BreakableAddress({ url }: { url: string }) {
  const parts = addressWithoutScheme(url).split('/')
  return (
    <span className="font-mono text-xs break-normal">
      {parts.map((part, i) => (
        <Fragment key={i}>
          {part}
          {i < parts.length - 1 && (
            <>
              /<wbr />
            </>
          )}
        </Fragment>
      ))}
    </span>
  )
}

function LinkButton({
  url,
  icon,
  label,
  services,
}: {
  url: string
  icon: ReactNode
  label: string
  services: SettingsServices
}) {
  const open = () => {
    services.openUrl(url).catch((error: unknown) => toast.error(OPEN_FAILED_TITLE, { description: errorText(error) }))
  }
  return (
    <Button variant="outline" size="sm" onClick={open}>
      {icon}
      {label}
      <ExternalLink aria-hidden="true" className="opacity-60" />
    </Button>
  )
}

function UnderTheHood({ services }: { services: SettingsServices }) {
  const about = useShared(services.aboutInfo)
  const info = useShared(services.threadInfo)
  const rows: Array<[string, string]> = [
    ['Shell', about.shellVersion ?? NOT_AVAILABLE],
    ['WebView', about.webView ?? NOT_AVAILABLE],
    ['Logical CPUs', String(info.logicalCpus)],
    ['Auto threads', `${info.autoThreads} (max. ${info.maxThreads} when fixed)`],
  ]
  return (
    <SettingsGroup title="Under the hood">
      <dl
        data-testid="under-the-hood"
        className="grid grid-cols-[max-content_1fr] gap-x-6 gap-y-1 px-4 py-3 font-mono text-xs"
      >
        {rows.map(([term, value]) => (
          <Fragment key={term}>
            <dt className="text-muted-foreground">{term}</dt>
            <dd className="min-w-0 break-words">{value}</dd>
          </Fragment>
        ))}
      </dl>
    </SettingsGroup>
  )
}

export function AboutSection({ services, busy }: { services: SettingsServices; busy: boolean }) {
  const state = useUpdateState(services.updates)
  const about = useShared(services.aboutInfo)
  return (
    <div className="space-y-6">
      <div className="flex items-center gap-4 px-1">
        <div
          aria-hidden="true"
          className="flex size-14 shrink-0 items-center justify-center rounded-2xl bg-primary text-primary-foreground shadow-sm"
        >
          <Box className="size-7" strokeWidth={2.25} />
        </div>
        <div className="min-w-0">
          <h3 className="text-lg leading-tight font-semibold tracking-tight">{PRODUCT.name}</h3>
          <p className="text-sm text-muted-foreground">{PRODUCT.description}.</p>
        </div>
      </div>

      <SettingsGroup title="App">
        <SettingsRow
          label={
            <>
              Version <span className="ml-1 font-mono font-normal">{about.appVersion ?? NOT_AVAILABLE}</span>
            </>
          }
          description={updateStatusText(state)}
          live
          control={() => <CheckButton state={state} onCheck={() => void services.updates.check(false)} />}
        />
        <UpdatePanel state={state} busy={busy} onInstall={() => void services.updates.install()} />
        <SettingsRow label="Author" control={() => <span className="text-sm">{PRODUCT.maker}</span>} />
        <SettingsRow
          label="Website"
          description={<span className="font-mono">{addressWithoutScheme(PRODUCT.website)}</span>}
          control={() => (
            <LinkButton
              url={PRODUCT.website}
              icon={<Globe aria-hidden="true" />}
              label="Open website"
              services={services}
            />
          )}
        />
        <SettingsRow
          label="Source code"
          description={<BreakableAddress url={PRODUCT.repository} />}
          control={() => (
            <LinkButton url={PRODUCT.repository} icon={<GitHubMark />} label="View on GitHub" services={services} />
          )}
        />
      </SettingsGroup>

      <UnderTheHood services={services} />

      <p className="pb-2 text-center text-xs text-muted-foreground">{PRODUCT.notice}</p>
    </div>
  )
}
