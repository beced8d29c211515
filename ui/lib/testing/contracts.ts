// The tables the interface's tests share with the core's tests (contracts/
// at the top of the repository).
import { readFileSync } from 'node:fs'

export function readContract<T>(name: string): T {
  return JSON.parse(readFileSync(new URL(`../../../contracts/${name}`, import.meta.url), 'utf8')) as T
}
