// One of the editor's two folder cards, and the notices shown under them.
import { CircleAlert, Info, TriangleAlert, FolderInput, FolderOutput } from 'lucide-react'
import type { ReactNode } from 'react'
import { Button } from '../components/ui/button'
import { PathDisplay } from '../components/path-display'
import { cn } from '../lib/cn'
import { type Tone, toneBorder, toneSoft } from '../lib/vocabulary'
import { FolderBadge } from '../components/project/folder-badge'
import type { FolderRole, FolderStatus } from '../lib/project/folder-status'

const CARD_TEXT: Record<FolderRole, { title: string; line: string; browse: string }> = {
  source: { title: 'Source', line: 'The truth — never modified', browse: 'Browse for source folder' },
  target: { title: 'Target', line: 'Mirrored from source', browse: 'Browse for target folder' },
}

export interface FolderCardProps {
  role: FolderRole
  path: string | null
  status: FolderStatus
  onBrowse(): void
  children?: ReactNode
}

export function FolderCard({ role, path, status, onBrowse, children }: FolderCardProps) {
  const text = CARD_TEXT[role]
  const Icon = role === 'source' ? FolderOutput : FolderInput
  return (
    <div data-testid={`${role}-card`} className="flex min-w-0 flex-1 flex-col gap-2">
      <div className="flex min-w-0 flex-col gap-3 rounded-xl border bg-card p-3.5 shadow-xs">
        <div className="flex items-start gap-2.5">
          <div
            aria-hidden="true"
            className={cn(
              'flex size-8 shrink-0 items-center justify-center rounded-lg',
              role === 'source' ? 'bg-tone-info-soft text-tone-info' : 'bg-tone-violet-soft text-tone-violet',
            )}
          >
            <Icon className="size-4" />
          </div>
          <div className="min-w-0 flex-1">
            <div className="flex min-w-0 items-center justify-between gap-2">
              <h3 className="text-sm leading-tight font-semibold">{text.title}</h3>
              <FolderBadge role={role} status={status} />
            </div>
            <p className="text-xs text-muted-foreground">{text.line}</p>
          </div>
        </div>
        <div className="flex min-w-0 items-center gap-2">
          <div className="flex h-8 min-w-0 flex-1 items-center rounded-md border bg-muted/40 px-2.5">
            {path === null ? (
              <span className="text-xs text-muted-foreground italic">No folder selected</span>
            ) : (
              <PathDisplay path={path} className="w-full" />
            )}
          </div>
          <Button variant="outline" size="sm" aria-label={text.browse} onClick={onBrowse}>
            Browse
          </Button>
        </div>
      </div>
      {children}
    </div>
  )
}

const NOTICE_ICONS: Partial<Record<Tone, typeof Info>> = {
  destructive: CircleAlert,
  warning: TriangleAlert,
  info: Info,
}

export function Notice({ tone, children, className }: { tone: Tone; children: ReactNode; className?: string }) {
  const Icon = NOTICE_ICONS[tone] ?? Info
  return (
    <div
      data-tone={tone}
      className={cn(
        'flex items-start gap-2 rounded-lg border px-3 py-2 text-xs leading-relaxed',
        toneSoft[tone],
        toneBorder[tone],
        className,
      )}
    >
      <Icon aria-hidden="true" className="mt-px size-3.5 shrink-0" />
      <div className="min-w-0 flex-1 break-words">{children}</div>
    </div>
  )
}
