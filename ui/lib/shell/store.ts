// The key/value settings store of the window shell: one JSON object per
// file in the application-data folder, written by the shell shortly after
// each change and at once on save().
//
// Every call names its file ("settings.json"); load() must come first.
// A failed call rejects with the shell's sentence.
import { invoke } from '../bridge'

type Json = unknown

export const store = {
  load: async (path: string): Promise<void> => {
    await invoke('store.load', { path })
  },
  has: (path: string, key: string) => invoke<boolean>('store.has', { path, key }),
  // The value under `key`; undefined when the key does not exist (a stored
  // null stays null).
  get: async (path: string, key: string): Promise<Json | undefined> => {
    const answer = await invoke<{ exists: boolean; value: Json }>('store.get', { path, key })
    return answer && answer.exists ? answer.value : undefined
  },
  set: async (path: string, key: string, value: Json): Promise<void> => {
    await invoke('store.set', { path, key, value })
  },
  // True when the key was there.
  delete: (path: string, key: string) => invoke<boolean>('store.delete', { path, key }),
  clear: async (path: string): Promise<void> => {
    await invoke('store.clear', { path })
  },
  keys: (path: string) => invoke<string[]>('store.keys', { path }),
  values: (path: string) => invoke<Json[]>('store.values', { path }),
  entries: (path: string) => invoke<Array<[string, Json]>>('store.entries', { path }),
  length: (path: string) => invoke<number>('store.length', { path }),
  reload: async (path: string): Promise<void> => {
    await invoke('store.reload', { path })
  },
  save: async (path: string): Promise<void> => {
    await invoke('store.save', { path })
  },
}

// One store file, opened.
export interface KeyValueStore {
  readonly path: string
  has(key: string): Promise<boolean>
  get(key: string): Promise<Json | undefined>
  set(key: string, value: Json): Promise<void>
  delete(key: string): Promise<boolean>
  keys(): Promise<string[]>
  save(): Promise<void>
  reload(): Promise<void>
}

// Loads the file `path` and returns the store bound to it.
export async function openStore(path: string): Promise<KeyValueStore> {
  await store.load(path)
  return {
    path,
    has: (key) => store.has(path, key),
    get: (key) => store.get(path, key),
    set: (key, value) => store.set(path, key, value),
    delete: (key) => store.delete(path, key),
    keys: () => store.keys(path),
    save: () => store.save(path),
    reload: () => store.reload(path),
  }
}
