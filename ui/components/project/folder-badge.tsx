// A folder's status badge with the source or target icon; its tooltip says
// which folder it is.
import { FolderInput, FolderOutput } from 'lucide-react'
import { Spinner } from '../ui/spinner'
import { Tip } from '../ui/tooltip'
import { ToneBadge } from '../badges'
import type { FolderRole, FolderStatus } from '../../lib/project/folder-status'

export function folderRoleLabel(role: FolderRole): string {
  return role === 'source' ? 'Source' : 'Target'
}

// `labelled`: the badge says which folder it is ("Source: Unity 6000.0.1f1"),
// where nothing around it does (two equal badges side by side in a row).
export function FolderBadge({
  role,
  status,
  labelled = false,
}: {
  role: FolderRole
  status: FolderStatus
  labelled?: boolean
}) {
  const Icon = role === 'source' ? FolderOutput : FolderInput
  return (
    <Tip lazy content={`${folderRoleLabel(role)}: ${status.label}`}>
      <span data-slot="folder-badge" data-role={role} data-tone={status.tone} className="inline-flex min-w-0">
        <ToneBadge tone={status.tone} className="min-w-0">
          {status.checking ? <Spinner className="size-3.5" /> : <Icon aria-hidden="true" />}
          <span className="truncate">
            {labelled && <span className="font-semibold">{folderRoleLabel(role)}: </span>}
            <span>{status.label}</span>
          </span>
        </ToneBadge>
      </span>
    </Tip>
  )
}
