// The outcome of a project in a batch, and of a stored last run (the first
// six are the values of a last-run record's `outcome`).
import {
  Ban,
  CircleCheck,
  CircleDashed,
  CircleMinus,
  CircleX,
  Square,
  TriangleAlert,
  Undo2,
  type LucideIcon,
} from 'lucide-react'
import type { Tone } from './tones'

export type RunOutcome = 'success' | 'warnings' | 'partial' | 'cancelled' | 'failed'
// 'undone' is a last run's only: an undo is no batch.
export type Outcome = RunOutcome | 'undone' | 'skipped' | 'notRun' | 'inSync' | 'excluded' | 'pending'

export interface OutcomeInfo {
  label: string
  tone: Tone
  icon: LucideIcon
}

export const OUTCOMES: Record<Outcome, OutcomeInfo> = {
  success: { label: 'Synced', tone: 'success', icon: CircleCheck },
  warnings: { label: 'Synced with warnings', tone: 'warning', icon: TriangleAlert },
  partial: { label: 'Finished with errors', tone: 'destructive', icon: TriangleAlert },
  cancelled: { label: 'Cancelled', tone: 'muted', icon: Square },
  failed: { label: 'Failed', tone: 'destructive', icon: CircleX },
  undone: { label: 'Undone', tone: 'info', icon: Undo2 },
  skipped: { label: 'Skipped', tone: 'warning', icon: Ban },
  notRun: { label: 'Not run', tone: 'muted', icon: CircleDashed },
  inSync: { label: 'Already in sync', tone: 'success', icon: CircleCheck },
  excluded: { label: 'Not included', tone: 'muted', icon: CircleMinus },
  pending: { label: 'Pending', tone: 'muted', icon: CircleDashed },
}

export const RUN_OUTCOMES: readonly RunOutcome[] = ['success', 'warnings', 'partial', 'cancelled', 'failed']

export function isRunOutcome(value: unknown): value is RunOutcome {
  return typeof value === 'string' && (RUN_OUTCOMES as readonly string[]).includes(value)
}
