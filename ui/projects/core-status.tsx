// One line that shows what the core answered at start: the default sync
// scope and the worker threads it would use. Proves the page reaches the
// core through whichever transport it runs on.
import { useEffect, useState } from 'react'
import { defaultScope, errorText, threadInfo, type SyncScope, type ThreadInfo } from '../lib/client'
import { countWord } from '../lib/format'
import { Spinner } from '../components/ui/spinner'

type Answer<T> = { state: 'waiting' } | { state: 'ok'; value: T } | { state: 'failed'; error: string }

function useAnswer<T>(ask: () => Promise<T>): Answer<T> {
  const [answer, setAnswer] = useState<Answer<T>>({ state: 'waiting' })
  useEffect(() => {
    let live = true
    ask().then(
      (value) => live && setAnswer({ state: 'ok', value }),
      (error: unknown) => live && setAnswer({ state: 'failed', error: errorText(error) }),
    )
    return () => {
      live = false
    }
  }, [])
  return answer
}

export function describeScope(scope: SyncScope): string {
  const parts = [...scope.folders]
  if (scope.includeRootFiles) parts.push('files at the root')
  return parts.length > 0 ? parts.join(', ') : 'nothing'
}

export function describeThreads(info: ThreadInfo): string {
  return `${countWord(info.autoThreads, 'worker thread')} by default, up to ${info.maxThreads} (${countWord(info.logicalCpus, 'logical processor')})`
}

function Part<T>({ label, answer, show, testId }: { label: string; answer: Answer<T>; show: (v: T) => string; testId: string }) {
  return (
    <span data-testid={testId} data-state={answer.state} className="inline-flex min-w-0 items-center gap-1.5">
      <span className="font-medium text-foreground">{label}:</span>
      {answer.state === 'waiting' && <Spinner className="size-3" label={`Asking for the ${label.toLowerCase()}`} />}
      {answer.state === 'ok' && <span>{show(answer.value)}</span>}
      {answer.state === 'failed' && <span className="text-tone-destructive">{answer.error}</span>}
    </span>
  )
}

export function CoreStatus() {
  const scope = useAnswer(defaultScope)
  const threads = useAnswer(threadInfo)
  return (
    <div data-testid="core-status" className="flex flex-wrap items-center gap-x-5 gap-y-1 text-xs text-muted-foreground">
      <Part label="Default scope" answer={scope} show={describeScope} testId="core-default-scope" />
      <Part label="Threads" answer={threads} show={describeThreads} testId="core-threads" />
    </div>
  )
}
