// The interface's folders import in one direction: `app` (the composition)
// above the feature folders, which use `batch` (the model the batch screens
// share), `components` and `lib`, never each other and never `app`;
// `components` use only `lib`; `lib` uses nothing of ours above it; only
// lib/client and lib/shell reach the bridge. `undo` (undo of a sync) sits
// beside `batch`: features use it through its index only.
const FEATURES = '(projects|editor|review|progress|results|settings)'

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'A cycle hides which module owns what.',
      from: {},
      to: { circular: true },
    },
    {
      name: 'lib-is-the-bottom',
      severity: 'error',
      from: { path: '^lib/' },
      to: { path: '^(app|batch|components|main|window-tour|e2e|undo)|^' + FEATURES + '/' },
    },
    {
      name: 'components-use-only-lib',
      severity: 'error',
      from: { path: '^components/' },
      to: { path: '^(app|batch|main|window-tour|e2e|undo)|^' + FEATURES + '/' },
    },
    {
      name: 'batch-model-uses-no-feature',
      severity: 'error',
      from: { path: '^batch/' },
      to: { path: '^(app|main)|^' + FEATURES + '/' },
    },
    {
      name: 'undo-uses-no-feature',
      severity: 'error',
      from: { path: '^undo/' },
      to: { path: '^(app|main|batch)|^' + FEATURES + '/' },
    },
    {
      name: 'undo-only-through-its-index',
      severity: 'error',
      from: { path: '^(app|batch|components|lib)/|^' + FEATURES + '/' },
      to: { path: '^undo/', pathNot: '^undo/index\\.ts$' },
    },
    {
      name: 'features-never-import-each-other',
      severity: 'error',
      from: { path: '^' + FEATURES + '/' },
      to: { path: '^' + FEATURES + '/', pathNot: '^$1/' },
    },
    {
      name: 'features-never-import-the-app',
      severity: 'error',
      from: { path: '^' + FEATURES + '/' },
      to: { path: '^(app/|main\\.tsx)' },
    },
    {
      name: 'only-client-and-shell-reach-the-bridge',
      severity: 'error',
      comment: 'How calls travel is known to lib/client and lib/shell only (tests may fake it).',
      from: { pathNot: '^lib/(bridge|client|shell)/|\\.test\\.tsx?$|^e2e/' },
      to: { path: '^lib/bridge/' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '^(node_modules|dist)/' },
    tsConfig: { fileName: 'tsconfig.json' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs'] },
  },
}
