// The kinds of change a plan holds, keyed by a plan entry's `action`, plus
// `unchanged` for files that need nothing.
import { ArrowRightLeft, Equal, FilePlus, Pencil, Scale, Trash2, type LucideIcon } from 'lucide-react'
import type { PlanAction } from '../client/types'
import type { Tone } from './tones'

export type ActionKind = PlanAction | 'unchanged'

export interface ActionInfo {
  label: string
  badge: string
  description: string
  tone: Tone
  icon: LucideIcon
}

export const ACTIONS: Record<ActionKind, ActionInfo> = {
  copy: {
    label: 'New',
    badge: 'copy',
    description: 'Missing in target — will be copied',
    tone: 'success',
    icon: FilePlus,
  },
  update: {
    label: 'Changed',
    badge: 'update',
    description: 'Size differs — will be overwritten',
    tone: 'info',
    icon: Pencil,
  },
  verify: {
    label: 'To verify',
    badge: 'verify',
    description: 'Same size, different timestamp — contents are compared; copied only if different',
    tone: 'violet',
    icon: Scale,
  },
  delete: {
    label: 'Delete',
    badge: 'delete',
    description: 'Not in source — will be removed from target',
    tone: 'destructive',
    icon: Trash2,
  },
  move: {
    label: 'Moved',
    badge: 'move',
    description: 'In the target at another place — will be renamed there, not copied again',
    tone: 'info',
    icon: ArrowRightLeft,
  },
  unchanged: {
    label: 'Unchanged',
    badge: 'same',
    description: 'Identical size and timestamp — skipped',
    tone: 'muted',
    icon: Equal,
  },
}

export const ACTION_ORDER: readonly ActionKind[] = ['copy', 'update', 'verify', 'delete', 'unchanged']
