// "Kept runs" in the sync section: the two limits every sync passes on, and
// the space kept runs use in each project's target (measured when the
// section opens) with a way to clear one target's kept runs.
import { HardDrive, Trash2 } from 'lucide-react'
import { useEffect, useState, useSyncExternalStore } from 'react'
import { toast } from 'sonner'
import { ConfirmDialog } from '../components/ui/alert-dialog'
import { Button } from '../components/ui/button'
import { Input } from '../components/ui/input'
import { errorText } from '../lib/client/errors'
import { KEEP_DAYS_LIMITS, KEEP_RUNS_LIMITS, normalizeLimit } from '../lib/records'
import { type KeptSpaceRow, undoTexts as T } from '../undo'
import { SettingsGroup, SettingsRow } from './settings-layout'
import { type SettingsServices, useAppSettings } from './settings-services'

type Limits = { min: number; max: number; default: number }

// A number field that takes its value when it is left or Enter is pressed,
// so a half-typed number is never clamped under the user's fingers.
function LimitField({
  value,
  limits,
  disabled,
  labelId,
  descriptionId,
  testId,
  onCommit,
}: {
  value: number
  limits: Limits
  disabled: boolean
  labelId: string
  descriptionId: string | undefined
  testId: string
  onCommit(value: number): void
}) {
  const [draft, setDraft] = useState(String(value))
  useEffect(() => setDraft(String(value)), [value])
  const commit = () => {
    const parsed = draft.trim() === '' ? Number.NaN : Number(draft)
    const next = Number.isFinite(parsed) ? normalizeLimit(parsed, limits) : value
    setDraft(String(next))
    if (next !== value) onCommit(next)
  }
  return (
    <Input
      type="number"
      inputMode="numeric"
      data-testid={testId}
      className="w-24 text-right tabular-nums"
      min={limits.min}
      max={limits.max}
      step={1}
      value={draft}
      disabled={disabled}
      aria-labelledby={labelId}
      aria-describedby={descriptionId}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') commit()
      }}
    />
  )
}

const LIMITS = [
  {
    field: 'keepRuns',
    label: T.KEEP_RUNS_LABEL,
    limits: KEEP_RUNS_LIMITS,
    description: T.keepRunsDescription(KEEP_RUNS_LIMITS.min, KEEP_RUNS_LIMITS.max),
  },
  {
    field: 'keepDays',
    label: T.KEEP_DAYS_LABEL,
    limits: KEEP_DAYS_LIMITS,
    description: T.keepDaysDescription(KEEP_DAYS_LIMITS.min, KEEP_DAYS_LIMITS.max),
  },
] as const

function spaceText(row: KeptSpaceRow): string {
  switch (row.measure.state) {
    case 'measuring':
      return T.KEPT_SPACE_MEASURING
    case 'failed':
      return `${T.KEPT_SPACE_UNREADABLE}: ${row.measure.message}`
    case 'ready':
      return T.keptSpaceText(row.measure.space.bytes, row.measure.space.files, row.measure.space.runs)
  }
}

export function KeptRunsGroup({ services, busy }: { services: SettingsServices; busy: boolean }) {
  const { settings, status } = useAppSettings(services.settingsStore)
  const model = services.keptSpace
  const space = useSyncExternalStore(model.subscribe, model.get)
  const [clearing, setClearing] = useState<KeptSpaceRow | null>(null)
  const disabled = status === 'idle' || status === 'loading'
  const update = services.settingsStore.update

  useEffect(() => {
    model.measure(services.projects())
  }, [model, services])

  const clear = async (row: KeptSpaceRow) => {
    try {
      await model.clear(row.projectId)
      toast.success(T.CLEARED, { description: row.name })
    } catch (error) {
      toast.error(T.CLEAR_FAILED, { description: errorText(error) })
    }
  }

  const total = space.total
  return (
    <SettingsGroup title={T.KEPT_RUNS_TITLE} text={T.KEPT_RUNS_TEXT}>
      {LIMITS.map(({ field, label, limits, description }) => (
        <SettingsRow
          key={field}
          label={label}
          description={description}
          dimmed={disabled}
          control={({ labelId, descriptionId }) => (
            <LimitField
              testId={field}
              value={settings[field]}
              limits={limits}
              disabled={disabled}
              labelId={labelId}
              descriptionId={descriptionId}
              onCommit={(value) => update({ [field]: value })}
            />
          )}
        />
      ))}
      <SettingsRow
        label={T.KEPT_SPACE_LABEL}
        live
        description={
          space.rows.length === 0
            ? T.KEPT_SPACE_NONE
            : total === null
              ? T.KEPT_SPACE_MEASURING
              : T.keptSpaceText(total.bytes, total.files, total.runs)
        }
      />
      {space.rows.length > 0 && (
        <ul className="divide-y" aria-label={T.KEPT_SPACE_LABEL} data-testid="kept-space">
          {space.rows.map((row) => {
            const nothing = row.measure.state !== 'ready' || row.measure.space.runs === 0
            return (
              <li key={row.projectId} className="flex items-center gap-3 px-4 py-2 text-sm">
                <HardDrive aria-hidden="true" className="size-4 shrink-0 text-muted-foreground" />
                <div className="min-w-0 flex-1">
                  <div className="truncate font-medium">{row.name}</div>
                  <div className="truncate text-xs text-muted-foreground" title={row.target}>
                    {spaceText(row)}
                  </div>
                </div>
                <Button
                  variant="outline"
                  size="sm"
                  disabled={busy || nothing || row.clearing}
                  aria-label={`${T.CLEAR_KEPT} ${row.name}`}
                  onClick={() => setClearing(row)}
                >
                  <Trash2 aria-hidden="true" />
                  {T.CLEAR_KEPT}
                </Button>
              </li>
            )
          })}
        </ul>
      )}
      <ConfirmDialog
        open={clearing !== null}
        onOpenChange={(open) => !open && setClearing(null)}
        title={T.clearKeptTitle(clearing?.name ?? '')}
        description={T.CLEAR_KEPT_DESCRIPTION}
        confirmLabel={T.CLEAR_KEPT_CONFIRM}
        destructive
        onConfirm={() => {
          if (clearing) void clear(clearing)
          setClearing(null)
        }}
      />
    </SettingsGroup>
  )
}
