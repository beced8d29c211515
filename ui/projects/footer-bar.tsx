// The bar under the list: the shut-down switch, what a batch would cover,
// and the two buttons that start one.
import { ScanSearch, TriangleAlert, Zap } from 'lucide-react'
import { TipButton } from '../components/ui/tip-button'
import { Tip } from '../components/ui/tooltip'
import type { FooterModel } from './list-model'
import { BATCH_ACTIONS_ID } from './project-list'
import { ShutdownSwitch } from './shutdown-switch'

export interface FooterBarProps {
  model: FooterModel
  shutDownAfter: boolean
  setShutDownAfter(on: boolean): void
  start(autoSync: boolean): void
}

export function FooterBar({ model, shutDownAfter, setShutDownAfter, start }: FooterBarProps) {
  return (
    <div
      id={BATCH_ACTIONS_ID}
      tabIndex={-1}
      role="region"
      aria-label="Batch actions"
      className="flex items-center gap-3 border-t bg-card/80 px-5 py-3 outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-inset"
    >
      <ShutdownSwitch on={shutDownAfter} onChange={setShutDownAfter} />
      {model.shutdownWarning !== null && (
        <Tip content={model.shutdownWarning}>
          <span
            tabIndex={0}
            className="inline-flex shrink-0 rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            <TriangleAlert role="img" aria-label={model.shutdownWarning} className="size-4 text-tone-warning" />
          </span>
        </Tip>
      )}
      <p
        data-testid="footer-summary"
        aria-live="polite"
        className="line-clamp-2 min-w-0 flex-1 text-sm leading-snug text-muted-foreground"
      >
        {model.summary}
        {model.attentionNote !== null && <span className="text-tone-warning">{model.attentionNote}</span>}
      </p>
      <TipButton
        variant="outline"
        disabled={model.disabled}
        tip={model.syncNowTooltip}
        tipSide="top"
        onClick={() => start(true)}
      >
        <Zap />
        {model.syncNowLabel}
      </TipButton>
      <TipButton disabled={model.disabled} tip={model.scanTooltip} tipSide="top" onClick={() => start(false)}>
        <ScanSearch />
        {model.scanLabel}
      </TipButton>
    </div>
  )
}
