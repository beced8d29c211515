// The Schedule dialog: how often a project syncs itself with the window
// closed, and whether only when its target is there. Saving hands the
// schedule to the core (which makes the timer) and then to the project.
// Where no user service manager answers, the dialog stays open with the
// command that turns the schedule on. Closing returns the focus to the
// menu that opened it.
import { Copy } from 'lucide-react'
import { type FormEvent, type ReactNode, useId, useRef, useState } from 'react'
import { Button } from '../components/ui/button'
import { Checkbox } from '../components/ui/checkbox'
import { Dialog, DialogClose, DialogContent, DialogDescription, DialogTitle } from '../components/ui/dialog'
import { Input } from '../components/ui/input'
import { errorText, type ScheduleAnswer } from '../lib/client'
import { cn } from '../lib/cn'
import { type ProjectSchedule, type ScheduleKind, SCHEDULE_HOURS } from '../lib/records'
import { checkDraft, draftFrom, everyHoursLabel, type ScheduleDraft } from './schedule-model'

export interface ScheduleRequest {
  projectId: string
  name: string
  schedule?: ProjectSchedule
}

export interface ScheduleDialogProps {
  request: ScheduleRequest | null
  // Sets the schedule in the core, then stores it in the project.
  save(request: ScheduleRequest, schedule: ProjectSchedule | null): Promise<ScheduleAnswer>
  // After a save the service manager took, or when the user closes it.
  onClose(saved: { schedule: ProjectSchedule | null } | null): void
}

const KIND_LABELS: Record<Exclude<ScheduleKind, 'daily' | 'hours'>, string> = {
  off: 'Off',
  login: 'At log-in',
}

const radioClass =
  'size-4 shrink-0 accent-primary outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-card'

async function copyText(text: string, fallback: HTMLInputElement | null): Promise<boolean> {
  try {
    if (navigator.clipboard) {
      await navigator.clipboard.writeText(text)
      return true
    }
  } catch {
    // The web view may refuse the clipboard API; selecting and copying still works there.
  }
  if (!fallback) return false
  fallback.select()
  return document.execCommand('copy')
}

function ManualCommand({ answer, on }: { answer: ScheduleAnswer; on: boolean }) {
  const input = useRef<HTMLInputElement>(null)
  const [copied, setCopied] = useState<string>('')
  const labelId = useId()
  return (
    <div className="grid gap-2" data-slot="schedule-manual">
      <p className="text-sm break-words">{answer.message}</p>
      <p id={labelId} className="text-xs text-muted-foreground">
        {on ? 'Run this in a terminal to turn the schedule on:' : 'Run this in a terminal to finish turning it off:'}
      </p>
      <div className="flex gap-2">
        <Input ref={input} readOnly value={answer.command} aria-labelledby={labelId} className="font-mono text-xs" />
        <Button
          type="button"
          variant="outline"
          onClick={() => {
            void copyText(answer.command, input.current).then((ok) =>
              setCopied(ok ? 'Command copied' : "Couldn't copy: select the command and copy it"),
            )
          }}
        >
          <Copy />
          Copy
        </Button>
      </div>
      <p aria-live="polite" className="min-h-4 text-xs text-muted-foreground">
        {copied}
      </p>
    </div>
  )
}

function ScheduleForm({
  request,
  save,
  onClose,
}: {
  request: ScheduleRequest
  save: ScheduleDialogProps['save']
  onClose: ScheduleDialogProps['onClose']
}) {
  const [draft, setDraft] = useState<ScheduleDraft>(() => draftFrom(request.schedule))
  const [error, setError] = useState<string | null>(null)
  const [saving, setSaving] = useState(false)
  const [answer, setAnswer] = useState<ScheduleAnswer | null>(null)
  const ids = { error: useId(), time: useId(), hours: useId(), present: useId(), name: useId() }
  const change = (fields: Partial<ScheduleDraft>) => {
    setDraft((current) => ({ ...current, ...fields }))
    setError(null)
  }

  const submit = async (event: FormEvent) => {
    event.preventDefault()
    const checked = checkDraft(draft)
    if (!checked.ok) {
      setError(checked.error)
      return
    }
    setSaving(true)
    try {
      const result = await save(request, checked.schedule)
      if (result.systemd) onClose({ schedule: checked.schedule })
      else setAnswer(result)
    } catch (failure) {
      setError(errorText(failure))
    } finally {
      setSaving(false)
    }
  }

  const radio = (kind: ScheduleKind, label: ReactNode, extra?: ReactNode) => (
    <div className="flex min-h-9 items-center gap-2">
      <input
        type="radio"
        name={ids.name}
        id={`${ids.name}-${kind}`}
        value={kind}
        checked={draft.kind === kind}
        onChange={() => change({ kind })}
        className={radioClass}
      />
      <label htmlFor={`${ids.name}-${kind}`} className="text-sm">
        {label}
      </label>
      {extra}
    </div>
  )

  if (answer) {
    const on = draftSchedule(draft) !== null
    return (
      <div className="grid gap-4">
        <DialogTitle className="text-base font-semibold break-words">
          {on ? 'Schedule saved, not yet turned on' : 'Schedule turned off, one step left'}
        </DialogTitle>
        <DialogDescription className="sr-only">
          {on
            ? "The schedule's files were written; one command turns it on."
            : 'One command tells the service manager.'}
        </DialogDescription>
        <ManualCommand answer={answer} on={on} />
        <div className="flex justify-end">
          <Button type="button" autoFocus onClick={() => onClose({ schedule: draftSchedule(draft) })}>
            Close
          </Button>
        </div>
      </div>
    )
  }

  const timeInvalid = error !== null && draft.kind === 'daily'
  return (
    <form className="grid gap-4" onSubmit={(event) => void submit(event)} noValidate>
      <div className="grid gap-1.5">
        <DialogTitle className="text-base font-semibold break-words">Schedule “{request.name}”</DialogTitle>
        <DialogDescription className="text-sm text-muted-foreground">
          The project syncs by itself, also while the window is closed. A scheduled sync never asks: when it would
          delete much of the target or the project needs attention, it is held and nothing changes.
        </DialogDescription>
      </div>
      <fieldset className="grid gap-1">
        <legend className="mb-1 text-sm font-medium">Sync</legend>
        {radio('off', KIND_LABELS.off)}
        {radio(
          'daily',
          'Every day at',
          <Input
            id={ids.time}
            aria-label="Time of day (HH:MM)"
            aria-invalid={timeInvalid || undefined}
            aria-describedby={timeInvalid ? ids.error : undefined}
            inputMode="numeric"
            placeholder="HH:MM"
            maxLength={5}
            className="h-8 w-20 font-mono"
            value={draft.time}
            disabled={draft.kind !== 'daily'}
            onChange={(event) => change({ time: event.target.value })}
          />,
        )}
        {radio(
          'hours',
          'Every',
          <select
            id={ids.hours}
            aria-label="Hours between syncs"
            className="h-8 rounded-md border border-input bg-card px-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50 disabled:opacity-50"
            value={draft.everyHours}
            disabled={draft.kind !== 'hours'}
            onChange={(event) => change({ everyHours: Number(event.target.value) })}
          >
            {SCHEDULE_HOURS.map((hours) => (
              <option key={hours} value={hours}>
                {everyHoursLabel(hours).replace(/^Every /, '')}
              </option>
            ))}
          </select>,
        )}
        {radio('login', KIND_LABELS.login)}
      </fieldset>
      <div className={cn('flex items-start gap-2', draft.kind === 'off' && 'opacity-50')}>
        <Checkbox
          id={ids.present}
          checked={draft.onlyWhenTargetPresent}
          disabled={draft.kind === 'off'}
          onCheckedChange={(value) => change({ onlyWhenTargetPresent: value === true })}
          className="mt-0.5"
        />
        <label htmlFor={ids.present} className="grid gap-0.5 text-sm">
          Only when the target is present
          <span className="text-xs text-muted-foreground">
            A drive that is not connected skips the sync quietly instead of failing it.
          </span>
        </label>
      </div>
      <p id={ids.error} aria-live="polite" className="min-h-5 text-sm break-words text-tone-destructive">
        {error}
      </p>
      <div className="flex justify-end gap-2">
        <DialogClose asChild>
          <Button type="button" variant="outline">
            Cancel
          </Button>
        </DialogClose>
        <Button type="submit" disabled={saving}>
          {saving ? 'Saving…' : 'Save'}
        </Button>
      </div>
    </form>
  )
}

function draftSchedule(draft: ScheduleDraft): ProjectSchedule | null {
  const checked = checkDraft(draft)
  return checked.ok ? checked.schedule : null
}

export function ScheduleDialog({ request, save, onClose }: ScheduleDialogProps) {
  return (
    <Dialog open={request !== null} onOpenChange={(open) => !open && onClose(null)}>
      <DialogContent data-testid="schedule-dialog" className="grid w-[calc(100%-2rem)] max-w-md gap-4 p-5">
        {request && <ScheduleForm key={request.projectId} request={request} save={save} onClose={onClose} />}
      </DialogContent>
    </Dialog>
  )
}
