// ui/lib/shell: thin wrappers over the window shell's services, so no
// other module spells an operation name.
import { invoke } from '../bridge'

export { pageTransport } from '../bridge'

export { openStore, store, type KeyValueStore } from './store'
export { updater, UPDATE_DOWNLOAD_EVENT, type UpdateDownloadEvent, type UpdateOffer } from './updater'

export const app = {
  version: () => invoke<string>('app.version'),
  identifier: () => invoke<string>('app.identifier'),
  name: () => invoke<string>('app.name'),
  shellVersion: () => invoke<string>('app.shellVersion'),
}

export type MessageKind = 'info' | 'warning' | 'error'

export const dialog = {
  async message(options: { title?: string; message: string; kind?: MessageKind }): Promise<void> {
    await invoke('dialog.message', { ...options })
  },
  // True exactly when the user chose OK.
  async confirm(options: { title?: string; message: string }): Promise<boolean> {
    return (await invoke<boolean>('dialog.confirm', { ...options })) === true
  },
  // The chosen folder, or null when the user cancelled.
  async pickFolder(options: { title?: string; defaultPath?: string } = {}): Promise<string | null> {
    const picked = await invoke<string | null>('dialog.pickFolder', { ...options })
    return typeof picked === 'string' ? picked : null
  },
}

export const opener = {
  // Only http, https, mailto and tel addresses; the shell refuses others.
  async openUrl(url: string): Promise<void> {
    await invoke('opener.openUrl', { url })
  },
  async revealPath(path: string): Promise<void> {
    await invoke('opener.revealPath', { path })
  },
}

export type FrameTheme = 'light' | 'dark'

export const appWindow = {
  async setTitle(title: string): Promise<void> {
    await invoke('window.setTitle', { title })
  },
  // null: the frame follows the system.
  async setTheme(theme: FrameTheme | null): Promise<void> {
    await invoke('window.setTheme', { theme })
  },
  title: () => invoke<string>('window.getTitle'),
  innerSize: () => invoke<{ width: number; height: number }>('window.innerSize'),
}

export type ThemeHintValue = 'light' | 'dark' | 'system'

// The shell's copy of the theme hint, for when the page's local storage
// does not keep it.
export const themeHintStore = {
  get: () => invoke<ThemeHintValue | null>('theme.getHint'),
  async set(theme: ThemeHintValue): Promise<void> {
    await invoke('theme.setHint', { theme })
  },
}
