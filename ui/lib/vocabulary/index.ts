// ui/lib/vocabulary: the shared words, tones and icons of the interface.
//
// Exports (stable):
//   Tone, TONES, toneText, toneSoft, toneBorder
//   ACTIONS, ACTION_ORDER, ActionKind, ActionInfo   (copy/update/verify/delete/unchanged)
//   REASONS, reasonText                            (new/size/mtime/type/extra/case)
//   OUTCOMES, RUN_OUTCOMES, isRunOutcome, Outcome, RunOutcome, OutcomeInfo
//   ToneBadge, ActionBadge, OutcomeIcon, OutcomeBadge
export * from './tones'
export * from './actions'
export * from './reasons'
export * from './outcomes'
