// The body of the main screen until the project list arrives: a welcome
// card. The projects screen replaces it.
import { Folders } from 'lucide-react'
import { Card } from '../components/ui/card'

export function StartPage() {
  return (
    <Card className="mx-auto flex max-w-xl flex-col items-center gap-3 px-8 py-10 text-center">
      <div className="flex size-12 items-center justify-center rounded-2xl bg-tone-info-soft text-tone-info">
        <Folders className="size-6" />
      </div>
      <h2 className="text-lg font-semibold tracking-tight">Your projects will appear here</h2>
      <p className="text-sm text-muted-foreground">
        A project pairs a source Unity project with a target folder. Vellamir mirrors the folders that matter and
        leaves everything Unity can regenerate alone.
      </p>
    </Card>
  )
}
