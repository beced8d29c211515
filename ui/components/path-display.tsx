// Paths on screen.
//
// <PathDisplay path> shows a folder path on one line in a monospaced face;
// when it does not fit, its beginning is cut so the folder's own name stays
// visible. The whole path is the tooltip (made when the pointer or the
// keyboard first reaches the path: a list shows hundreds), and the path
// takes keyboard focus (so the tooltip can be reached) unless `focusable`
// is false.
//
// <RelativePathDisplay path isDir> shows a path inside a plan split at its
// last "/": the directory muted and cut at its end, the name kept (at most
// three quarters of the width), followed by "/" for a folder.
import { Tip } from './ui/tooltip'
import { cn } from '../lib/cn'

function WholePath({ path }: { path: string }) {
  return <span className="font-mono break-all whitespace-pre-wrap">{path}</span>
}

export interface PathDisplayProps {
  path: string
  focusable?: boolean
  className?: string
}

export function PathDisplay({ path, focusable = true, className }: PathDisplayProps) {
  return (
    <Tip lazy content={<WholePath path={path} />}>
      {/* Right-to-left flow puts the overflow and the ellipsis at the
          start; the isolated left-to-right run keeps the path's own order. */}
      <span
        dir="rtl"
        tabIndex={focusable ? 0 : undefined}
        data-slot="path-display"
        className={cn(
          'block min-w-0 overflow-hidden text-left font-mono text-xs text-ellipsis whitespace-nowrap',
          focusable && 'rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-ring',
          className,
        )}
      >
        <bdi dir="ltr">{path}</bdi>
      </span>
    </Tip>
  )
}

// "Assets/Art/hero.png" -> directory "Assets/Art/", name "hero.png".
export function splitRelativePath(path: string): { directory: string; name: string } {
  const cut = path.lastIndexOf('/')
  if (cut < 0) return { directory: '', name: path }
  return { directory: path.slice(0, cut + 1), name: path.slice(cut + 1) }
}

export interface RelativePathDisplayProps {
  path: string
  isDir?: boolean
  className?: string
}

export function RelativePathDisplay({ path, isDir = false, className }: RelativePathDisplayProps) {
  const { directory, name } = splitRelativePath(path)
  return (
    <Tip lazy content={<WholePath path={path} />}>
      <span data-slot="relative-path" className={cn('flex min-w-0 font-mono text-xs whitespace-nowrap', className)}>
        {directory && (
          <span data-part="directory" className="min-w-0 shrink truncate text-muted-foreground">
            {directory}
          </span>
        )}
        <span data-part="name" className="max-w-[75%] shrink-0 truncate">
          {name}
          {isDir ? '/' : ''}
        </span>
      </span>
    </Tip>
  )
}
