// The review's five tiles: new, changed, to verify, delete and unchanged,
// each with its count, what it counts and bytes, in the action's tone
// (muted at zero); under them, only when files move, one wide tile with
// the moved files and the bytes they save.
import type { FileCounter } from '../lib/client/types'
import { Tip } from '../components/ui/tooltip'
import { cn } from '../lib/cn'
import { countWord, formatInteger, formatSize } from '../lib/format'
import { ACTIONS, type ActionKind, toneText } from '../lib/vocabulary'
import { type MovedTile, type ReviewCounts, deletionCount, deletionWords, movedTile } from './review-model'

interface Tile {
  kind: ActionKind
  count: number
  // What the count counts: "files", or "items" for files and folders.
  unit: string
  bytes: number
  detail: string | null
}

const unitOf = (words: string) => words.slice(words.indexOf(' ') + 1)

function fileTile(kind: ActionKind, counter: FileCounter): Tile {
  return {
    kind,
    count: counter.files,
    unit: unitOf(countWord(counter.files, 'file')),
    bytes: counter.bytes,
    detail: null,
  }
}

function tilesOf(counts: ReviewCounts): Tile[] {
  const { totals } = counts
  // The deletion tile counts what the headline, the chips and the tabs count.
  const deletion = deletionWords(totals)
  return [
    fileTile('copy', totals.copy),
    fileTile('update', totals.update),
    fileTile('verify', totals.verify),
    {
      kind: 'delete',
      count: deletionCount(totals),
      unit: unitOf(deletion.words),
      bytes: totals.delete.bytes,
      detail: deletion.detail,
    },
    fileTile('unchanged', counts.unchanged),
  ]
}

function CountTile({ tile, className }: { tile: Tile; className?: string }) {
  const info = ACTIONS[tile.kind]
  const Icon = info.icon
  const empty = tile.count === 0
  const tone = empty ? 'muted' : info.tone
  const size = formatSize(tile.bytes)
  const below = tile.detail === null ? size : `${tile.detail}, ${size}`
  return (
    <Tip content={info.description}>
      <div
        tabIndex={0}
        role="group"
        aria-label={`${info.label}: ${formatInteger(tile.count)} ${tile.unit}, ${below}`}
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
          {formatInteger(tile.count)} <span className="text-xs font-medium text-muted-foreground">{tile.unit}</span>
        </span>
        {tile.detail !== null && (
          <span className="truncate text-xs text-muted-foreground tabular-nums">{tile.detail}</span>
        )}
        <span className="truncate text-xs text-muted-foreground tabular-nums">{size}</span>
      </div>
    </Tip>
  )
}

// One line across the row: the sentence is too long for a narrow tile.
function MovedCountTile({ tile }: { tile: MovedTile }) {
  const info = ACTIONS.move
  const Icon = info.icon
  return (
    <Tip content={info.description}>
      <div
        tabIndex={0}
        role="group"
        aria-label={tile.text}
        data-slot="count-tile"
        data-kind="move"
        className="col-span-full flex min-w-0 items-center gap-2 rounded-xl border bg-card px-3.5 py-2.5 text-sm shadow-sm outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <span className={cn('flex shrink-0 items-center gap-1.5 text-xs font-medium', toneText[info.tone])}>
          <Icon aria-hidden="true" className="size-3.5 shrink-0" />
          {info.label}
        </span>
        <span className="min-w-0 truncate">
          {' '}
          <span className="font-semibold tabular-nums">{tile.count}</span>
          <span className="text-muted-foreground tabular-nums"> · {tile.saved}</span>
        </span>
      </div>
    </Tip>
  )
}

export function CountTiles({ counts }: { counts: ReviewCounts }) {
  const tiles = tilesOf(counts)
  const moved = movedTile(counts.totals.move)
  return (
    <div data-slot="count-tiles" className="grid grid-cols-2 gap-2.5 sm:grid-cols-5">
      {tiles.map((tile, index) => (
        <CountTile
          key={tile.kind}
          tile={tile}
          className={index === tiles.length - 1 ? 'col-span-2 sm:col-span-1' : undefined}
        />
      ))}
      {moved && <MovedCountTile tile={moved} />}
    </div>
  )
}
