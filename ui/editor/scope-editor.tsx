// The editor's sync scope: root files on or off, the top-level folders to
// mirror, and the source's folders that can be added.
import * as Popover from '@radix-ui/react-popover'
import { CircleAlert, Info, Plus, RotateCcw, TriangleAlert, X } from 'lucide-react'
import { useId, useState } from 'react'
import { Button } from '../components/ui/button'
import { Switch } from '../components/ui/switch'
import { Tip } from '../components/ui/tooltip'
import type { ProjectInfo } from '../lib/client/types'
import { cn } from '../lib/cn'
import { NEVER_SYNCED_FOLDERS } from '../lib/folder-names'
import { type SyncScope, isScopeEmpty, normalizeScope, scopesEqual } from '../lib/records'
import { ADD_FOLDER_NONE_LEFT, ADD_FOLDER_NO_SOURCE, addableFolders, missingInSource } from './editor-model'

export const MISSING_IN_SOURCE = 'Missing in source — will be deleted in target'

function AboutScope() {
  return (
    <Tip
      content={
        <div className="space-y-1">
          <p>Only these parts are mirrored. Everything else in the target is never read or touched.</p>
          <p>
            Never synced: <span className="font-mono">{NEVER_SYNCED_FOLDERS.join(', ')}</span>
          </p>
        </div>
      }
    >
      <Button
        variant="ghost"
        size="icon"
        className="size-6 text-muted-foreground [&_svg]:size-3.5"
        aria-label="About the sync scope"
      >
        <Info />
      </Button>
    </Tip>
  )
}

function FolderPill({ folder, missing, onRemove }: { folder: string; missing: boolean; onRemove(): void }) {
  const pill = (
    <span
      data-testid="scope-folder"
      data-missing={missing || undefined}
      className={cn(
        'inline-flex h-7 max-w-full items-center gap-1 rounded-full border pr-0.5 pl-2.5 font-mono text-xs',
        missing ? 'border-tone-warning/50 bg-tone-warning-soft text-tone-warning' : 'bg-muted/60',
      )}
    >
      {missing && <TriangleAlert aria-label={MISSING_IN_SOURCE} role="img" className="size-3.5 shrink-0" />}
      <span className="truncate">{folder}</span>
      <Button
        variant="ghost"
        size="icon"
        className="size-6 rounded-full [&_svg]:size-3.5"
        aria-label={`Remove ${folder} from scope`}
        onClick={onRemove}
      >
        <X />
      </Button>
    </span>
  )
  return missing ? <Tip content={MISSING_IN_SOURCE}>{pill}</Tip> : pill
}

function AddFolder({ candidates, onAdd }: { candidates: string[] | null; onAdd(folder: string): void }) {
  const [open, setOpen] = useState(false)
  const titleId = useId()
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <Button variant="outline" size="sm" className="h-7 rounded-full border-dashed">
          <Plus className="size-3.5" />
          Add folder
        </Button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          align="start"
          sideOffset={6}
          aria-labelledby={titleId}
          className="z-50 w-64 rounded-lg border bg-popover p-1.5 text-popover-foreground shadow-lg outline-none"
        >
          <p id={titleId} className="px-2 pt-1 pb-1.5 text-xs font-medium text-muted-foreground">
            Top-level folders in source
          </p>
          {candidates === null || candidates.length === 0 ? (
            <p className="px-2 pb-1.5 text-xs">{candidates === null ? ADD_FOLDER_NO_SOURCE : ADD_FOLDER_NONE_LEFT}</p>
          ) : (
            <ul className="max-h-56 overflow-y-auto">
              {candidates.map((folder) => (
                <li key={folder}>
                  <button
                    type="button"
                    className="w-full truncate rounded-md px-2 py-1.5 text-left font-mono text-xs outline-none hover:bg-accent focus-visible:bg-accent focus-visible:ring-2 focus-visible:ring-ring"
                    onClick={() => {
                      onAdd(folder)
                      setOpen(false)
                    }}
                  >
                    {folder}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  )
}

export interface ScopeEditorProps {
  scope: SyncScope
  defaultScope: SyncScope
  sourceInfo: ProjectInfo | null
  onChange(scope: SyncScope): void
}

export function ScopeEditor({ scope, defaultScope, sourceInfo, onChange }: ScopeEditorProps) {
  const rootId = useId()
  const headingId = useId()
  const change = (next: SyncScope) => onChange(normalizeScope(next))
  return (
    <section aria-labelledby={headingId} className="space-y-3 rounded-xl border bg-card p-3.5 shadow-xs">
      <div className="flex items-center gap-1">
        <h3 id={headingId} className="text-sm font-semibold">
          Sync scope
        </h3>
        <AboutScope />
        <Button
          variant="ghost"
          size="sm"
          className="ml-auto h-7 text-xs"
          disabled={scopesEqual(scope, defaultScope)}
          onClick={() =>
            change({ includeRootFiles: defaultScope.includeRootFiles, folders: [...defaultScope.folders] })
          }
        >
          <RotateCcw className="size-3.5" />
          Reset to default
        </Button>
      </div>
      <div className="flex flex-wrap items-center gap-1.5">
        <span
          data-state={scope.includeRootFiles ? 'on' : 'off'}
          className={cn(
            'inline-flex h-7 items-center gap-2 rounded-full border px-2.5 text-xs font-medium',
            scope.includeRootFiles ? 'bg-muted/60' : 'border-dashed text-muted-foreground',
          )}
        >
          <label htmlFor={rootId}>Root files</label>
          <Switch
            id={rootId}
            size="sm"
            checked={scope.includeRootFiles}
            onCheckedChange={(on) => change({ ...scope, includeRootFiles: on })}
          />
        </span>
        {scope.folders.map((folder) => (
          <FolderPill
            key={folder.toLowerCase()}
            folder={folder}
            missing={missingInSource(folder, sourceInfo)}
            onRemove={() => change({ ...scope, folders: scope.folders.filter((f) => f !== folder) })}
          />
        ))}
        <AddFolder
          candidates={addableFolders(sourceInfo, scope)}
          onAdd={(folder) => change({ ...scope, folders: [...scope.folders, folder] })}
        />
      </div>
      {isScopeEmpty(scope) && (
        <p className="flex items-center gap-1.5 text-xs text-tone-destructive">
          <CircleAlert aria-hidden="true" className="size-3.5" />
          The scope is empty — enable root files or add a folder.
        </p>
      )}
    </section>
  )
}
