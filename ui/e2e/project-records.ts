// A project record for an end-to-end test's settings.json: the whole default
// scope, no last run; `fields` changes the rest.
import type { ProjectRecord } from '../lib/records'

export function projectRecord(
  id: string,
  name: string,
  source: string,
  target: string,
  fields: Partial<ProjectRecord> = {},
): ProjectRecord {
  return {
    id,
    name,
    source,
    target,
    scope: { includeRootFiles: true, folders: ['Assets', 'Packages', 'ProjectSettings'] },
    targetAck: false,
    lastRun: null,
    ...fields,
  }
}
