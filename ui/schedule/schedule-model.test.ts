import { describe, expect, it } from 'vitest'
import { project } from '../lib/project/test-fixtures'
import { type ScheduleDraft, checkDraft, draftFrom, scheduleSummary, withSchedule } from './schedule-model'

const draft = (fields: Partial<ScheduleDraft>): ScheduleDraft => ({ ...draftFrom(undefined), ...fields })

describe('schedule draft', () => {
  it('starts off with a night-time default, and from a stored schedule as it is', () => {
    expect(draftFrom(undefined)).toEqual({ kind: 'off', time: '02:00', everyHours: 6, onlyWhenTargetPresent: false })
    expect(draftFrom({ kind: 'hours', everyHours: 3, onlyWhenTargetPresent: true })).toEqual({
      kind: 'hours',
      time: '02:00',
      everyHours: 3,
      onlyWhenTargetPresent: true,
    })
  })

  it.each<[string, Partial<ScheduleDraft>, ReturnType<typeof checkDraft>]>([
    ['off stores nothing', { kind: 'off', time: 'junk' }, { ok: true, schedule: null }],
    [
      'daily keeps its time',
      { kind: 'daily', time: '23:59' },
      { ok: true, schedule: { kind: 'daily', time: '23:59', onlyWhenTargetPresent: false } },
    ],
    [
      'a single-digit hour is padded',
      { kind: 'daily', time: ' 2:05 ' },
      { ok: true, schedule: { kind: 'daily', time: '02:05', onlyWhenTargetPresent: false } },
    ],
    [
      'an hour out of range',
      { kind: 'daily', time: '24:00' },
      { ok: false, error: 'The time 24:00 is not a time of day (00:00 to 23:59).' },
    ],
    [
      'minutes out of range',
      { kind: 'daily', time: '12:75' },
      { ok: false, error: 'The time 12:75 is not a time of day (00:00 to 23:59).' },
    ],
    [
      'not a time at all',
      { kind: 'daily', time: 'noon' },
      { ok: false, error: 'Write the time as HH:MM, for example 02:30.' },
    ],
    ['an empty time', { kind: 'daily', time: '' }, { ok: false, error: 'Write the time as HH:MM, for example 02:30.' }],
    [
      'every 12 hours, only when present',
      { kind: 'hours', everyHours: 12, onlyWhenTargetPresent: true },
      { ok: true, schedule: { kind: 'hours', everyHours: 12, onlyWhenTargetPresent: true } },
    ],
    [
      'hours that do not divide the day',
      { kind: 'hours', everyHours: 5 },
      { ok: false, error: 'Choose one of 1, 2, 3, 4, 6, 8, 12 hours.' },
    ],
    [
      'at log-in ignores the time',
      { kind: 'login', time: 'junk' },
      { ok: true, schedule: { kind: 'login', onlyWhenTargetPresent: false } },
    ],
  ])('%s', (_label, fields, expected) => {
    expect(checkDraft(draft(fields))).toEqual(expected)
  })

  it.each<[Parameters<typeof scheduleSummary>[0], string]>([
    [undefined, 'Off'],
    [{ kind: 'daily', time: '02:30', onlyWhenTargetPresent: false }, 'Every day at 02:30'],
    [{ kind: 'hours', everyHours: 1, onlyWhenTargetPresent: false }, 'Every hour'],
    [{ kind: 'hours', everyHours: 8, onlyWhenTargetPresent: true }, 'Every 8 hours, only when the target is present'],
    [{ kind: 'login', onlyWhenTargetPresent: false }, 'At log-in'],
  ])('describes %j as "%s"', (schedule, text) => {
    expect(scheduleSummary(schedule)).toBe(text)
  })

  it("replaces one project's schedule and removes it for off, leaving the others as they are", () => {
    const a = project({ id: 'a', schedule: { kind: 'login', onlyWhenTargetPresent: false } })
    const b = project({ id: 'b' })
    const daily = { kind: 'daily', time: '01:00', onlyWhenTargetPresent: true } as const
    const set = withSchedule([a, b], 'b', daily)
    expect(set[0]).toBe(a)
    expect(set[1]).toEqual({ ...b, schedule: daily })
    const off = withSchedule(set, 'a', null)
    expect('schedule' in off[0]).toBe(false)
    expect(off[1]).toBe(set[1])
  })
})
