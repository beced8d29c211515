// The project editor: a dialog that edits a working copy of one project
// (name, folders, target confirmation, scope), inspects both folders while
// the user edits, shows the same issues as the list, and ends with save,
// delete or cancel. Leaving with unsaved edits asks first. Its two
// confirmations live inside its content: taking the focus there is not
// leaving the editor.
import * as Dialog from '@radix-ui/react-dialog'
import { ArrowLeftRight, Save, Trash2, TriangleAlert, X } from 'lucide-react'
import { useEffect, useId, useRef, useState, useSyncExternalStore } from 'react'
import { toast } from 'sonner'
import { ConfirmDialog } from '../components/ui/alert-dialog'
import { Button } from '../components/ui/button'
import { Checkbox } from '../components/ui/checkbox'
import { Input } from '../components/ui/input'
import { Switch } from '../components/ui/switch'
import { Tip } from '../components/ui/tooltip'
import { useReturnFocus } from '../components/ui/use-return-focus'
import { errorText, type ProjectInfo } from '../lib/client'
import { type ProjectRecord, type SyncScope, displayName, folderName } from '../lib/records'
import { dialog } from '../lib/shell'
import { DeleteProjectDialog } from '../components/project/delete-project-dialog'
import { folderStatus } from '../lib/project/folder-status'
import { projectIssues, targetNeedsAck } from '../lib/project/project-checks'
import {
  projectChanged,
  projectForSave,
  setKeep,
  setSource,
  setTarget,
  swapFolders,
} from '../lib/project/project-operations'
import { differentUnityVersion, editorSharedTarget, issueNote } from './editor-model'
import { FolderCard, Notice } from './folder-card'
import { type FolderInspector, createFolderInspector } from './folder-inspector'
import { ScopeEditor } from './scope-editor'
import { undoTexts } from '../undo'

export const EDITOR_DESCRIPTION =
  'The source is the truth: its files are mirrored into the target, within the sync scope.'

const PICKER_TITLES = { source: 'Choose the source Unity project', target: 'Choose the target folder' } as const

export interface ProjectEditorProps {
  project: ProjectRecord
  isNew: boolean
  defaultScope: SyncScope
  otherProjects: ProjectRecord[]
  refreshCount: number
  inspect(path: string): Promise<ProjectInfo>
  // Compare paths the list already knows, for the shared-target check.
  comparePathOf?: (path: string) => string | undefined
  // Rejects when the project could not be saved; the editor then stays open.
  onSave(project: ProjectRecord): Promise<void>
  onDelete(id: string): void
  onCancel(): void
}

function useInspection(inspect: (path: string) => Promise<ProjectInfo>, path: string | null, refresh: number) {
  const [inspector] = useState<FolderInspector>(() => createFolderInspector(inspect))
  useEffect(() => inspector.inspect(path, refresh), [inspector, path, refresh])
  useEffect(() => () => inspector.dispose(), [inspector])
  return useSyncExternalStore(inspector.subscribe, inspector.get)
}

export function ProjectEditor(props: ProjectEditorProps) {
  const {
    project: original,
    isNew,
    defaultScope,
    otherProjects,
    refreshCount,
    inspect,
    onSave,
    onDelete,
    onCancel,
  } = props
  const [working, setWorking] = useState(original)
  const [confirm, setConfirm] = useState<'none' | 'delete' | 'discard'>('none')
  const [saving, setSaving] = useState(false)
  const nameId = useId()
  const nameRef = useRef<HTMLInputElement>(null)
  const ackId = useId()
  const keepId = useId()
  const focus = useReturnFocus()

  const source = useInspection(inspect, working.source, refreshCount)
  const target = useInspection(inspect, working.target, refreshCount)
  // A result for a path the user has since changed does not count.
  const sourceInfo = source.path === working.source ? source.info : null
  const targetInfo = target.path === working.target ? target.info : null
  const issues = projectIssues(working, sourceInfo, targetInfo)
  const codes = new Set(issues.map((issue) => issue.code))
  const comparePathOf = (path: string) =>
    (path === working.target ? targetInfo?.comparePath : undefined) || props.comparePathOf?.(path) || undefined
  const shared = editorSharedTarget(working, otherProjects, comparePathOf)
  const otherVersion = differentUnityVersion(sourceInfo, targetInfo)
  const note = issueNote(issues)
  const changed = projectChanged(original, working)

  const requestClose = () => {
    if (saving) return
    // An Escape that reaches the editor while a confirmation is still
    // opening over it (before the confirmation listens) cancels that
    // confirmation, as it would a moment later.
    if (confirm !== 'none') {
      setConfirm('none')
      return
    }
    if (changed) setConfirm('discard')
    else onCancel()
  }

  const save = async () => {
    if (saving) return
    setSaving(true)
    try {
      await onSave(projectForSave(working))
    } catch {
      // The main screen has told the user; the input stays for another try.
      setSaving(false)
    }
  }

  const browse = async (role: 'source' | 'target') => {
    const current = role === 'source' ? working.source : working.target
    try {
      const picked = await dialog.pickFolder({
        title: PICKER_TITLES[role],
        ...(current ? { defaultPath: current } : {}),
      })
      if (picked === null) return
      setWorking((w) => (role === 'source' ? setSource(w, picked) : setTarget(w, picked)))
    } catch (error) {
      toast.error("Couldn't open the folder picker", { description: errorText(error) })
    }
  }

  const sourceStatus = folderStatus('source', working.source, source.path === working.source ? source : undefined)
  const targetStatus = folderStatus('target', working.target, target.path === working.target ? target : undefined)
  const placeholder = working.source !== null ? folderName(working.source) : 'Named after the source folder'

  return (
    <Dialog.Root open onOpenChange={(open) => !open && requestClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40 backdrop-blur-[1px]" />
        <Dialog.Content
          data-testid="project-editor"
          onOpenAutoFocus={(event) => {
            event.preventDefault()
            nameRef.current?.focus()
          }}
          onEscapeKeyDown={(event) => {
            event.preventDefault()
            requestClose()
          }}
          onCloseAutoFocus={focus.onCloseAutoFocus}
          // Only a click outside leaves; the focus moving elsewhere (a toast) does not.
          onFocusOutside={(event) => event.preventDefault()}
          onPointerDownOutside={(event) => {
            event.preventDefault()
            if (!changed && !saving && confirm === 'none') onCancel()
          }}
          className="fixed top-1/2 left-1/2 z-40 flex max-h-[calc(100vh-2rem)] w-[calc(100vw-2rem)] max-w-3xl -translate-x-1/2 -translate-y-1/2 flex-col rounded-2xl border bg-background text-foreground shadow-2xl outline-none"
        >
          {focus.marker}
          <div className="flex items-start gap-3 border-b px-5 pt-4 pb-3">
            <div className="min-w-0 flex-1">
              <Dialog.Title className="text-lg font-semibold tracking-tight">
                {isNew ? 'Add project' : 'Edit project'}
              </Dialog.Title>
              <Dialog.Description className="text-sm text-muted-foreground">{EDITOR_DESCRIPTION}</Dialog.Description>
            </div>
            <Button variant="ghost" size="icon" className="-mr-2 size-8" aria-label="Close" onClick={requestClose}>
              <X />
            </Button>
          </div>

          <div className="min-h-0 flex-1 space-y-5 overflow-y-auto px-5 py-4">
            <div className="space-y-1.5">
              <label htmlFor={nameId} className="text-sm font-medium">
                Name
              </label>
              <Input
                ref={nameRef}
                id={nameId}
                value={working.name}
                placeholder={placeholder}
                autoComplete="off"
                autoCorrect="off"
                autoCapitalize="off"
                spellCheck={false}
                onChange={(event) => setWorking((w) => ({ ...w, name: event.target.value }))}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') {
                    event.preventDefault()
                    void save()
                  }
                }}
              />
            </div>

            <div className="space-y-2">
              <h3 className="text-sm font-medium">Folders</h3>
              <div className="flex flex-col items-stretch gap-2 md:flex-row md:items-start">
                <FolderCard
                  role="source"
                  path={working.source}
                  status={sourceStatus}
                  onBrowse={() => void browse('source')}
                >
                  {codes.has('sourceMissing') && <Notice tone="destructive">This folder doesn't exist.</Notice>}
                  {codes.has('sourceNotUnity') && (
                    <Notice tone="warning">
                      The source must be a Unity project (with <code className="font-mono">Assets</code> and{' '}
                      <code className="font-mono">ProjectSettings</code> folders).
                    </Notice>
                  )}
                  {source.path === working.source && source.error !== null && (
                    <Notice tone="destructive">{source.error}</Notice>
                  )}
                </FolderCard>
                <div className="flex justify-center md:pt-9">
                  <Tip content="Swap source and target">
                    <Button
                      variant="outline"
                      size="icon"
                      className="size-8 rounded-full max-md:rotate-90"
                      aria-label="Swap source and target"
                      disabled={working.source === null && working.target === null}
                      onClick={() => setWorking(swapFolders)}
                    >
                      <ArrowLeftRight />
                    </Button>
                  </Tip>
                </div>
                <FolderCard
                  role="target"
                  path={working.target}
                  status={targetStatus}
                  onBrowse={() => void browse('target')}
                >
                  {targetInfo !== null && targetNeedsAck(targetInfo) && (
                    <Notice tone="warning">
                      <p>
                        This folder isn't empty and isn't a Unity project. Anything inside the sync scope that doesn't
                        exist in the source will be <strong>deleted</strong> here.
                      </p>
                      <div className="mt-2 flex items-center gap-2 text-foreground">
                        <Checkbox
                          id={ackId}
                          checked={working.targetAck}
                          onCheckedChange={(value) => setWorking((w) => ({ ...w, targetAck: value === true }))}
                        />
                        <label htmlFor={ackId} className="font-medium">
                          I understand — use this folder as the target anyway.
                        </label>
                      </div>
                    </Notice>
                  )}
                  {otherVersion !== null && (
                    <Notice tone="info">
                      Different Unity version than the source ({otherVersion}). The target will take the source's
                      version.
                    </Notice>
                  )}
                  {target.path === working.target && target.error !== null && (
                    <Notice tone="destructive">{target.error}</Notice>
                  )}
                  {shared !== null && (
                    <Notice tone="warning">
                      {shared}. Each can still be synced on its own; a batch with both skips them.
                    </Notice>
                  )}
                </FolderCard>
              </div>
              {codes.has('overlap') && (
                <Notice tone="destructive">
                  Source and target must be different folders, and neither may be inside the other.
                </Notice>
              )}
            </div>

            <ScopeEditor
              scope={working.scope}
              defaultScope={defaultScope}
              sourceInfo={sourceInfo}
              onChange={(scope) => setWorking((w) => ({ ...w, scope }))}
            />

            <div className="flex items-start gap-3">
              <div className="min-w-0 flex-1 space-y-0.5">
                <label id={`${keepId}-label`} htmlFor={keepId} className="text-sm font-medium">
                  {undoTexts.KEEP_SWITCH_LABEL}
                </label>
                <p id={`${keepId}-description`} className="text-xs text-muted-foreground">
                  {undoTexts.KEEP_SWITCH_DESCRIPTION}
                </p>
              </div>
              <Switch
                id={keepId}
                data-testid="keep-switch"
                checked={working.keep !== false}
                aria-describedby={`${keepId}-description`}
                onCheckedChange={(on) => setWorking((w) => setKeep(w, on))}
              />
            </div>
          </div>

          <div className="flex flex-wrap items-center gap-2 border-t px-5 py-3">
            {!isNew && (
              <Button
                variant="ghost"
                className="text-tone-destructive hover:bg-tone-destructive-soft hover:text-tone-destructive"
                onClick={() => setConfirm('delete')}
              >
                <Trash2 />
                Delete
              </Button>
            )}
            <p
              data-testid="editor-issue-note"
              className="flex min-w-0 flex-1 items-start gap-1.5 text-xs text-tone-warning"
            >
              {note !== null && (
                <>
                  <TriangleAlert aria-hidden="true" className="mt-px size-3.5 shrink-0" />
                  <span>{note}</span>
                </>
              )}
            </p>
            <Button variant="outline" onClick={requestClose} disabled={saving}>
              Cancel
            </Button>
            <Button onClick={() => void save()} disabled={saving}>
              <Save />
              {isNew ? 'Add project' : 'Save'}
            </Button>
          </div>
          <DeleteProjectDialog
            name={confirm === 'delete' ? displayName(original) : null}
            onOpenChange={(open) => !open && setConfirm('none')}
            onConfirm={() => {
              setConfirm('none')
              onDelete(original.id)
            }}
          />
          <ConfirmDialog
            open={confirm === 'discard'}
            onOpenChange={(open) => !open && setConfirm('none')}
            title="Discard changes?"
            description={
              isNew ? "This project hasn't been added yet." : "Your edits to this project haven't been saved."
            }
            cancelLabel="Keep editing"
            confirmLabel="Discard"
            destructive
            onConfirm={onCancel}
          />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  )
}
