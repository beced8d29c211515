// What the Schedule dialog edits: a draft of the project's schedule, the
// check of what was typed, and the words that describe a schedule.
import { type ProjectSchedule, type ScheduleKind, SCHEDULE_HOURS, isTimeOfDay } from '../lib/records'

export interface ScheduleDraft {
  kind: ScheduleKind
  // As typed; checked only when the kind is daily.
  time: string
  everyHours: number
  onlyWhenTargetPresent: boolean
}

export const DEFAULT_TIME = '02:00'
export const DEFAULT_EVERY_HOURS = 6

export function draftFrom(schedule: ProjectSchedule | undefined): ScheduleDraft {
  return {
    kind: schedule?.kind ?? 'off',
    time: schedule?.time ?? DEFAULT_TIME,
    everyHours: schedule?.everyHours ?? DEFAULT_EVERY_HOURS,
    onlyWhenTargetPresent: schedule?.onlyWhenTargetPresent ?? false,
  }
}

export type DraftCheck = { ok: true; schedule: ProjectSchedule | null } | { ok: false; error: string }

// The schedule to store (null: off), or what is wrong with the draft. The
// core checks again; these words only spare a round trip.
export function checkDraft(draft: ScheduleDraft): DraftCheck {
  const onlyWhenTargetPresent = draft.onlyWhenTargetPresent
  switch (draft.kind) {
    case 'off':
      return { ok: true, schedule: null }
    case 'login':
      return { ok: true, schedule: { kind: 'login', onlyWhenTargetPresent } }
    case 'hours':
      if (!SCHEDULE_HOURS.includes(draft.everyHours))
        return { ok: false, error: `Choose one of ${SCHEDULE_HOURS.join(', ')} hours.` }
      return { ok: true, schedule: { kind: 'hours', everyHours: draft.everyHours, onlyWhenTargetPresent } }
    case 'daily': {
      const time = normalizeTime(draft.time)
      if (time === null) return { ok: false, error: 'Write the time as HH:MM, for example 02:30.' }
      if (!isTimeOfDay(time)) return { ok: false, error: `The time ${time} is not a time of day (00:00 to 23:59).` }
      return { ok: true, schedule: { kind: 'daily', time, onlyWhenTargetPresent } }
    }
  }
}

// "2:30" and " 02:30 " read as "02:30"; null when it is not hours and minutes.
export function normalizeTime(text: string): string | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text.trim())
  return match ? `${match[1].padStart(2, '0')}:${match[2]}` : null
}

export function everyHoursLabel(hours: number): string {
  return hours === 1 ? 'Every hour' : `Every ${hours} hours`
}

// One line for the toast and the menu.
export function scheduleSummary(schedule: ProjectSchedule | null | undefined): string {
  if (!schedule) return 'Off'
  const base =
    schedule.kind === 'daily'
      ? `Every day at ${schedule.time}`
      : schedule.kind === 'hours'
        ? everyHoursLabel(schedule.everyHours ?? DEFAULT_EVERY_HOURS)
        : 'At log-in'
  return schedule.onlyWhenTargetPresent ? `${base}, only when the target is present` : base
}

// The project list with one project's schedule replaced (removed for off).
export function withSchedule<T extends { id: string; schedule?: ProjectSchedule }>(
  projects: readonly T[],
  projectId: string,
  schedule: ProjectSchedule | null,
): T[] {
  return projects.map((project) => {
    if (project.id !== projectId) return project
    const { schedule: _old, ...rest } = project
    return (schedule === null ? rest : { ...rest, schedule }) as T
  })
}
