// One project in the list: tick box, name with its badges, the two folders
// and their states, the last sync, and the actions.
import {
  ArrowRight,
  CalendarClock,
  Copy,
  Ellipsis,
  Pencil,
  Play,
  Trash2,
  TriangleAlert,
  Users,
  Zap,
} from 'lucide-react'
import { memo, useId } from 'react'
import { Button } from '../components/ui/button'
import { Checkbox } from '../components/ui/checkbox'
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '../components/ui/dropdown-menu'
import { TipButton } from '../components/ui/tip-button'
import { Tip } from '../components/ui/tooltip'
import { formatRelativeTime } from '../lib/format'
import { PathDisplay } from '../components/path-display'
import type { LastSync } from '../lib/project/outside-runs'
import { OUTCOMES } from '../lib/vocabulary'
import { OutcomeIcon, ToneBadge } from '../components/badges'
import { FolderBadge } from '../components/project/folder-badge'
import {
  type ProjectRowModel,
  OUTSIDE_RUN_ICON,
  lastSyncSummary,
  lastSyncTooltip,
  outsideRunSummary,
  outsideRunTooltip,
  syncTip,
} from './list-model'
import { type UndoController, UndoMenuItem } from '../undo'

export interface RowActions {
  toggle(id: string, on: boolean): void
  edit(id: string): void
  duplicate(id: string): void
  askDelete(id: string): void
  // "Schedule…": the project's schedule with the window closed.
  schedule(id: string): void
  sync(id: string, autoSync: boolean): void
  // "Undo last sync…": whether there is anything to undo, and starting it.
  undoMenu: UndoController
  undoLast(id: string): void
}

function MissingFolder({ children }: { children: string }) {
  return <span className="shrink-0 text-xs text-muted-foreground italic">{children}</span>
}

function FolderPath({ path, missing }: { path: string | null; missing: string }) {
  if (path === null) return <MissingFolder>{missing}</MissingFolder>
  return <PathDisplay path={path} focusable={false} className="min-w-0 text-muted-foreground" />
}

function TipLines({ lines }: { lines: readonly string[] }) {
  if (lines.length === 1) return <>{lines[0]}</>
  return (
    <ul className="list-disc space-y-0.5 pl-4">
      {lines.map((line) => (
        <li key={line}>{line}</li>
      ))}
    </ul>
  )
}

function AttentionBadge({
  label,
  tip,
  icon: Icon,
}: {
  label: string
  tip: string[] | string
  icon: typeof TriangleAlert
}) {
  const lines = Array.isArray(tip) ? tip : [tip]
  return (
    <Tip lazy content={<TipLines lines={lines} />}>
      <span
        tabIndex={0}
        onClick={(event) => event.stopPropagation()}
        className="inline-flex shrink-0 rounded-md outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <ToneBadge tone="warning">
          <Icon aria-hidden="true" />
          {label}
        </ToneBadge>
      </span>
    </Tip>
  )
}

function LastSyncCell({ sync, now }: { sync: LastSync | null; now: number }) {
  if (sync === null) return <span className="text-xs text-muted-foreground">Never synced</span>
  const outside = sync.by === 'outside'
  const lines = outside ? outsideRunTooltip(sync.run, now) : lastSyncTooltip(sync.run)
  // Outside runs name their outcome in words beside the icon.
  const icon = outside ? OUTSIDE_RUN_ICON[sync.run.outcome] : sync.run.outcome
  const Icon = OUTCOMES[icon].icon
  return (
    <Tip
      lazy
      content={lines.map((line, i) => (
        <div key={i} className={i === 0 ? 'font-medium' : undefined}>
          {line}
        </div>
      ))}
    >
      <div data-slot="last-sync" data-by={sync.by} className="min-w-0 text-xs">
        <div className="flex items-center gap-1.5">
          {outside ? (
            <Icon aria-hidden="true" className="size-3.5 shrink-0" />
          ) : (
            <OutcomeIcon outcome={sync.run.outcome} className="size-3.5" />
          )}
          <span className="truncate font-medium">{formatRelativeTime(sync.run.finishedAt, now)}</span>
        </div>
        <div className="truncate text-muted-foreground">
          {outside ? outsideRunSummary(sync.run) : lastSyncSummary(sync.run)}
        </div>
      </div>
    </Tip>
  )
}

function RowMenu({ row, actions }: { row: ProjectRowModel; actions: RowActions }) {
  const id = row.project.id
  const blocked = row.issues.length > 0
  return (
    <DropdownMenu modal={false} onOpenChange={(open) => open && actions.undoMenu.check(row.project.target)}>
      <Tip content="More actions">
        <DropdownMenuTrigger asChild>
          <Button variant="ghost" size="icon" className="size-8" aria-label={`More actions for ${row.name}`}>
            <Ellipsis />
          </Button>
        </DropdownMenuTrigger>
      </Tip>
      <DropdownMenuContent align="end">
        <DropdownMenuItem disabled={blocked} onSelect={() => actions.sync(id, true)}>
          <Zap />
          Sync now (no preview)
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => actions.edit(id)}>
          <Pencil />
          Edit
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => actions.duplicate(id)}>
          <Copy />
          Duplicate
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => actions.schedule(id)}>
          <CalendarClock />
          Schedule…
        </DropdownMenuItem>
        <UndoMenuItem controller={actions.undoMenu} target={row.project.target} onSelect={() => actions.undoLast(id)} />
        <DropdownMenuSeparator />
        <DropdownMenuItem variant="destructive" onSelect={() => actions.askDelete(id)}>
          <Trash2 />
          Delete…
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  )
}

export interface ProjectRowProps {
  row: ProjectRowModel
  ticked: boolean
  now: number
  actions: RowActions
}

export const ProjectRow = memo(function ProjectRow({ row, ticked, now, actions }: ProjectRowProps) {
  const descriptionId = useId()
  const { project, name, issues, sharedTarget, runAttention } = row
  const blocked = issues.length > 0
  const attention = [...issues.map((issue) => issue.message), ...(runAttention === null ? [] : [runAttention])]
  return (
    <li
      data-testid="project-row"
      data-project-id={project.id}
      aria-describedby={descriptionId}
      // Rows out of view skip layout and paint: a long list stays light.
      className="grid grid-cols-[2.5rem_minmax(0,1fr)_112px_136px] items-center border-t transition-colors [contain-intrinsic-size:auto_93px] [content-visibility:auto] first:border-t-0 hover:bg-accent/40"
    >
      <span id={descriptionId} hidden>
        {row.description}
      </span>
      <div className="flex justify-center self-stretch pt-4">
        <Checkbox
          checked={ticked}
          onCheckedChange={(value) => actions.toggle(project.id, value === true)}
          aria-label={`Select ${name}`}
        />
      </div>
      <div className="min-w-0 cursor-pointer space-y-1.5 py-3 pr-4" onClick={() => actions.edit(project.id)}>
        <div className="flex min-w-0 items-center gap-2">
          <button
            type="button"
            data-slot="project-name"
            aria-describedby={descriptionId}
            className="min-w-0 truncate rounded-sm text-left text-sm font-semibold outline-none hover:underline focus-visible:ring-2 focus-visible:ring-ring"
          >
            {name}
          </button>
          {attention.length > 0 && <AttentionBadge label="Needs attention" tip={attention} icon={TriangleAlert} />}
          {sharedTarget !== null && <AttentionBadge label="Shared target" tip={sharedTarget} icon={Users} />}
        </div>
        <div className="flex min-w-0 items-center gap-1.5">
          <FolderPath path={project.source} missing="No source" />
          <ArrowRight role="img" aria-label="mirrors into" className="size-3.5 shrink-0 text-muted-foreground" />
          <FolderPath path={project.target} missing="No target" />
        </div>
        <div className="flex min-w-0 flex-wrap items-center gap-1.5">
          <FolderBadge role="source" status={row.source} labelled />
          <FolderBadge role="target" status={row.target} labelled />
        </div>
      </div>
      <div className="min-w-0 py-3 pr-2">
        <LastSyncCell sync={row.lastSync} now={now} />
      </div>
      <div className="flex items-center justify-end gap-0.5 py-3 pr-2">
        <TipButton
          variant="outline"
          size="sm"
          className="gap-1.5 px-2.5"
          disabled={blocked}
          tip={<TipLines lines={syncTip(issues)} />}
          aria-label={`Sync ${name}`}
          onClick={() => actions.sync(project.id, false)}
        >
          <Play className="size-3.5" />
          Sync
        </TipButton>
        <Tip content="Edit">
          <Button
            variant="ghost"
            size="icon"
            className="size-8"
            aria-label={`Edit ${name}`}
            onClick={() => actions.edit(project.id)}
          >
            <Pencil />
          </Button>
        </Tip>
        <RowMenu row={row} actions={actions} />
      </div>
    </li>
  )
})
