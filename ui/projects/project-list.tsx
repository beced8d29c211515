// The list of saved projects, or the card that invites the first one.
import { FolderPlus, Folders, RefreshCw } from 'lucide-react'
import { forwardRef, type MouseEvent } from 'react'
import { Button } from '../components/ui/button'
import { Card } from '../components/ui/card'
import { Checkbox } from '../components/ui/checkbox'
import { Tip } from '../components/ui/tooltip'
import type { ProjectRowModel } from './list-model'
import { ProjectRow, type RowActions } from './project-row'
import { ScreenHeading } from '../components/ui/screen-heading'

export const LIST_HEADING_ID = 'projects-heading'
export const BATCH_ACTIONS_ID = 'batch-actions'

export function EmptyProjects({ onAdd }: { onAdd(): void }) {
  return (
    <Card className="mx-auto flex max-w-xl flex-col items-center gap-3 px-8 py-12 text-center">
      <div className="flex size-12 items-center justify-center rounded-2xl bg-tone-info-soft text-tone-info">
        <Folders aria-hidden="true" className="size-6" />
      </div>
      <ScreenHeading id={LIST_HEADING_ID} className="text-lg font-semibold tracking-tight">
        No projects yet
      </ScreenHeading>
      <p className="max-w-md text-sm text-muted-foreground">
        A project pairs a source Unity project with a target folder. Add one, then sync it whenever you like — or sync
        several in one go.
      </p>
      <Button className="mt-2" onClick={onAdd}>
        <FolderPlus />
        Add your first project
      </Button>
    </Card>
  )
}

function skipToBatchActions(event: MouseEvent<HTMLAnchorElement>) {
  event.preventDefault()
  document.getElementById(BATCH_ACTIONS_ID)?.focus()
}

export interface ProjectListProps {
  rows: ProjectRowModel[]
  ticked: ReadonlySet<string>
  now: number
  actions: RowActions
  setAllTicked(on: boolean): void
  // Inspects every folder again; `checking` while inspections run.
  onRefresh(): void
  checking: boolean
}

export const REFRESH_TIP = 'Check every folder again (F5)'

// While folders are inspected a static word says so: an endless spin
// would keep the page drawing frames for as long as hundreds of folders
// take.
function RefreshButton({ onRefresh, checking }: { onRefresh(): void; checking: boolean }) {
  return (
    <span className="flex items-center gap-1.5">
      {checking && (
        <span className="text-xs font-normal text-muted-foreground" data-slot="checking-folders">
          Checking…
        </span>
      )}
      <Tip content={REFRESH_TIP}>
        <Button
          variant="ghost"
          size="sm"
          className="h-7 gap-1.5 px-2 text-xs font-medium text-muted-foreground"
          aria-keyshortcuts="F5"
          onClick={onRefresh}
        >
          <RefreshCw aria-hidden="true" className="size-3.5" />
          Refresh
        </Button>
      </Tip>
    </span>
  )
}

export const ProjectList = forwardRef<HTMLDivElement, ProjectListProps>(function ProjectList(
  { rows, ticked, now, actions, setAllTicked, onRefresh, checking },
  ref,
) {
  const tickedCount = rows.filter((row) => ticked.has(row.project.id)).length
  const all = tickedCount === rows.length
  return (
    <section ref={ref} aria-labelledby={LIST_HEADING_ID} className="mx-auto max-w-5xl">
      <ScreenHeading id={LIST_HEADING_ID} className="sr-only">
        Projects
      </ScreenHeading>
      <a
        href={`#${BATCH_ACTIONS_ID}`}
        onClick={skipToBatchActions}
        className="sr-only rounded-md bg-card px-3 py-1.5 text-sm font-medium shadow focus:not-sr-only focus:absolute focus:z-40 focus:ring-2 focus:ring-ring"
      >
        Skip to the batch actions
      </a>
      <Card className="overflow-hidden">
        <div className="grid grid-cols-[2.5rem_minmax(0,1fr)_112px_136px] items-center border-b bg-muted/50 py-2 text-xs font-medium text-muted-foreground">
          <div className="flex justify-center">
            <Checkbox
              checked={all ? true : tickedCount > 0 ? 'indeterminate' : false}
              onCheckedChange={() => setAllTicked(!all)}
              aria-label={all ? 'Deselect all projects' : 'Select all projects'}
            />
          </div>
          <div>Project</div>
          <div>Last sync</div>
          <div className="flex justify-end pr-2">
            <RefreshButton onRefresh={onRefresh} checking={checking} />
          </div>
        </div>
        <ul aria-labelledby={LIST_HEADING_ID}>
          {rows.map((row) => (
            <ProjectRow
              key={row.project.id}
              row={row}
              ticked={ticked.has(row.project.id)}
              now={now}
              actions={actions}
            />
          ))}
        </ul>
      </Card>
    </section>
  )
})
