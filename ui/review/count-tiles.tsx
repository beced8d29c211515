// The review's five tiles: new, changed, to verify, delete and unchanged,
// each with its count and bytes, in the action's tone (muted at zero).
import type { FileCounter } from '../lib/client/types'
import { Tip } from '../components/ui/tooltip'
import { cn } from '../lib/cn'
import { countWord, formatInteger, formatSize } from '../lib/format'
import { ACTIONS, type ActionKind, toneText } from '../lib/vocabulary'
import type { ReviewCounts } from './review-model'

interface Tile {
  kind: ActionKind
  counter: FileCounter
  folders: number
}

function tilesOf(counts: ReviewCounts): Tile[] {
  const { totals } = counts
  return [
    { kind: 'copy', counter: totals.copy, folders: 0 },
    { kind: 'update', counter: totals.update, folders: 0 },
    { kind: 'verify', counter: totals.verify, folders: 0 },
    { kind: 'delete', counter: totals.delete, folders: totals.delete.dirs },
    { kind: 'unchanged', counter: counts.unchanged, folders: 0 },
  ]
}

function CountTile({ tile, className }: { tile: Tile; className?: string }) {
  const info = ACTIONS[tile.kind]
  const Icon = info.icon
  const empty = tile.counter.files === 0 && tile.folders === 0
  const tone = empty ? 'muted' : info.tone
  let below = formatSize(tile.counter.bytes)
  if (tile.folders > 0) below += ` · ${countWord(tile.folders, 'folder')}`
  return (
    <Tip content={info.description}>
      <div
        tabIndex={0}
        role="group"
        aria-label={`${info.label}: ${countWord(tile.counter.files, 'file')}, ${below}`}
        data-slot="count-tile"
        data-kind={tile.kind}
        data-empty={empty || undefined}
        className={cn(
          'flex min-w-0 flex-col gap-1 rounded-xl border bg-card px-3.5 py-3 shadow-sm outline-none focus-visible:ring-2 focus-visible:ring-ring',
          empty && 'bg-muted/40 shadow-none',
          className,
        )}
      >
        <span className={cn('flex items-center gap-1.5 text-xs font-medium', toneText[tone])}>
          <Icon aria-hidden="true" className="size-3.5 shrink-0" />
          {info.label}
        </span>
        <span className={cn('text-2xl leading-tight font-semibold tabular-nums', empty && 'text-muted-foreground')}>
          {formatInteger(tile.counter.files)}
        </span>
        <span className="truncate text-xs text-muted-foreground tabular-nums">{below}</span>
      </div>
    </Tip>
  )
}

export function CountTiles({ counts }: { counts: ReviewCounts }) {
  const tiles = tilesOf(counts)
  return (
    <div data-slot="count-tiles" className="grid grid-cols-2 gap-2.5 sm:grid-cols-5">
      {tiles.map((tile, index) => (
        <CountTile
          key={tile.kind}
          tile={tile}
          className={index === tiles.length - 1 ? 'col-span-2 sm:col-span-1' : undefined}
        />
      ))}
    </div>
  )
}
