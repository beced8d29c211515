// ui/schedule: a project's schedule with the window closed. Other folders
// use only what this index exports.
export { ScheduleDialog, type ScheduleDialogProps, type ScheduleRequest } from './schedule-dialog'
export { scheduleSummary, withSchedule } from './schedule-model'
