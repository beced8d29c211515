// Where the batch and the settings dialog plug into the main screen.
//
// The batch seam. The main screen keeps the project list, the shut-down flag
// (`shutDownAfter`), the refresh counter and the editor; the batch owns its
// phase and its screens. MainScreen takes a React hook `useBatch(host)`
// (a prop, fixed for the screen's life) that gets the main screen's side
// (`BatchHost`) and returns the batch's side (`BatchView`):
//   - phase: while it is neither 'idle' nor 'error' the batch is "shown":
//     `screen` takes the project list's place, the footer bar and "Add
//     project" are hidden, and no folder is inspected;
//   - busy (preflight, scanning, syncing): the header shows "Scanning" or
//     "Syncing" and a window focus does not refresh the folders;
//   - error: shown above the list with "Dismiss error", which calls close();
//   - start(ids, autoSync): the footer's and the rows' batch buttons;
//   - close(): dismisses a failed batch.
// The host gives the batch the current projects, a way to change them (last
// runs), the refresh counter's `refresh()` and the shut-down flag. A batch
// screen marks its focusable heading with the attribute `data-screen-heading`
// (and tabIndex -1): the main screen moves the focus there whenever the
// phase changes. Without a batch (`useNoBatch`) the phase stays 'idle'.
//
// The settings seam. MainScreen takes an optional `SettingsDialog`
// component, rendered with { open, onOpenChange, section, busy }; the
// header's gear opens it. `openSettings(section?)` opens it from anywhere (an update
// toast's "View").
import type { ComponentType, ReactNode } from 'react'
import type { ProjectRecord } from '../lib/records'

import type { BatchPhase } from '../batch/batch-state'

export type { BatchPhase }

export interface BatchHost {
  getProjects(): ProjectRecord[]
  updateProjects(update: (current: ProjectRecord[]) => ProjectRecord[]): void
  // Every folder of the list is inspected again.
  refresh(): void
  shutDownAfter: boolean
  setShutDownAfter(on: boolean): void
}

export interface BatchView {
  phase: BatchPhase
  error: string | null
  screen: ReactNode
  start(ids: string[], autoSync: boolean): void
  close(): void
}

export type UseBatch = (host: BatchHost) => BatchView

const noBatch: BatchView = { phase: 'idle', error: null, screen: null, start: () => {}, close: () => {} }

export function useNoBatch(): BatchView {
  return noBatch
}

export function isBatchShown(phase: BatchPhase): boolean {
  return phase !== 'idle' && phase !== 'error'
}

export interface SettingsDialogProps {
  open: boolean
  onOpenChange(open: boolean): void
  section?: string
  // A batch is checking, scanning or syncing.
  busy?: boolean
}

export type SettingsDialogComponent = ComponentType<SettingsDialogProps>

type SettingsOpener = (section?: string) => void
const settingsOpeners = new Set<SettingsOpener>()

export function onOpenSettings(opener: SettingsOpener): () => void {
  settingsOpeners.add(opener)
  return () => {
    settingsOpeners.delete(opener)
  }
}

export function openSettings(section?: string): void {
  for (const opener of settingsOpeners) opener(section)
}
