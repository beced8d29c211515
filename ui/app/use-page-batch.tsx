// The batch as the main screen plugs it in (its `useBatch` seam): the
// page's one batch controller, the screen of the batch's phase, and the
// main screen's answers to the batch's notifications.
//
// The controller lives as long as the page: it is made on first use and
// never disposed, so a remount of the main screen (React's strict mode
// does one) neither loses a running batch nor restarts the operation ids.
import { type ReactNode, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react'
import { toast } from 'sonner'
import { SyncingScreen } from '../progress/syncing-screen'
import type { BatchHost, BatchView } from './main-screen-seams'
import { ShutdownSwitch } from '../projects/shutdown-switch'
import { type ReportUndo, ReportScreen } from '../results/report-screen'
import { pageUndoController } from './page-undo'
import type { BatchResults } from '../results/batch-results'
import { useBatchResults } from '../results/page-results'
import { ReviewScreen } from '../review/review-screen'
import { keepLimitsArgument, threadsArgument } from '../lib/records'
import { appServices } from '../lib/startup'
import type { BatchController } from '../batch/batch-controller'
import { batchResponses } from './batch-responses'
import type { BatchState } from '../batch/batch-state'
import { createPageBatchController } from './page-batch'
import { CheckingScreen, ScanningScreen } from '../batch/scanning-screens'

// What the controller reaches through while the main screen is mounted.
interface Bindings {
  host: BatchHost
  results: BatchResults | null
}

const bindings: { current: Bindings | null } = { current: null }
let controller: BatchController | null = null

export function pageBatchController(): BatchController {
  controller ??= createPageBatchController({
    getProjects: () => bindings.current?.host.getProjects() ?? [],
    getThreads: () => threadsArgument(appServices().settingsStore.get()),
    getKeepLimits: () => keepLimitsArgument(appServices().settingsStore.get()),
    ...batchResponses({
      toasts: {
        info: (title, description) => void toast.info(title, description === undefined ? undefined : { description }),
        warning: (title, description) => void toast.warning(title, { description }),
        error: (title, description) => void toast.error(title, { description }),
      },
      refresh: () => bindings.current?.host.refresh(),
      results: () => bindings.current?.results ?? null,
    }),
  })
  return controller
}

// The report's "Undo this sync": the page's undo for that run, and the runs
// undone since the page started.
function useReportUndo(): ReportUndo {
  const [undone, setUndone] = useState<ReadonlySet<string>>(() => new Set())
  useEffect(
    () => pageUndoController().whenFinished(({ result }) => setUndone((was) => new Set(was).add(result.runId))),
    [],
  )
  return useMemo(
    () => ({
      undone,
      start: (item, runId) =>
        pageUndoController().start({ projectId: item.projectId, name: item.name, target: item.target, runId }),
    }),
    [undone],
  )
}

function phaseScreen(state: BatchState, batch: BatchController, host: BatchHost, undo: ReportUndo): ReactNode {
  const fullSwitch = <ShutdownSwitch variant="full" on={host.shutDownAfter} onChange={host.setShutDownAfter} />
  const back = () => {
    batch.close()
    host.refresh()
  }
  switch (state.phase) {
    case 'preflight':
      return <CheckingScreen state={state} onCancel={batch.cancel} shutdownSwitch={fullSwitch} />
    case 'scanning':
      return <ScanningScreen state={state} onCancel={batch.cancel} shutdownSwitch={fullSwitch} />
    case 'preview':
      return (
        <ReviewScreen
          state={state}
          onSetInclude={batch.setInclude}
          onStartSync={batch.startSync}
          onRescan={batch.rescan}
          onBack={back}
          shutdownSwitch={fullSwitch}
          keeps={(projectId) => host.getProjects().find((project) => project.id === projectId)?.keep !== false}
        />
      )
    case 'syncing':
      return (
        <SyncingScreen
          state={state}
          progress={batch.progress()}
          onCancel={batch.cancel}
          shutdownSwitch={<ShutdownSwitch on={host.shutDownAfter} onChange={host.setShutDownAfter} />}
        />
      )
    case 'report':
      // "Done" refreshes the folders through the results' own close.
      return <ReportScreen state={state} onRescan={batch.rescan} onDone={back} undo={undo} />
    default:
      return null
  }
}

export function usePageBatch(host: BatchHost): BatchView {
  const { results, dialog } = useBatchResults(host)
  const batch = pageBatchController()
  const hostRef = useRef(host)
  hostRef.current = host
  bindings.current = { host, results }
  useEffect(() => {
    bindings.current = { host: hostRef.current, results }
    return () => {
      bindings.current = null
    }
  }, [results])

  const state = useSyncExternalStore(batch.subscribe, batch.get)
  const undo = useReportUndo()
  const screen = useMemo(() => phaseScreen(state, batch, host, undo), [state, batch, host, undo])
  return {
    phase: state.phase,
    error: state.error,
    screen: (
      <>
        {screen}
        {dialog}
      </>
    ),
    start: (ids, autoSync) => batch.start(ids, autoSync),
    close: () => batch.close(),
  }
}
