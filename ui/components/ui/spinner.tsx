import { LoaderCircle } from 'lucide-react'
import { cn } from '../../lib/cn'

// A turning circle; decorative unless given a label.
export function Spinner({ className, label }: { className?: string; label?: string }) {
  return (
    <LoaderCircle
      className={cn('size-4 animate-spin', className)}
      {...(label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true })}
    />
  )
}
