// A batch sync of two projects in the real window: the progress view while
// the large second project copies (chart with its project border, figures,
// current project, batch list), then the report after cancelling it, in
// both themes. The shut-down switch stays off: this is the real program.
[
  {
    shot: 'sync-progress-light',
    async run(t) {
      t.theme('light')
      await t.waitFor(() => {
        const button = t.find('Sync all now (2)', 'button')
        return button && !button.disabled
      }, 30000)
      await t.click(t.find('Sync all now (2)', 'button'))
      const status = () => document.querySelector('[data-slot="sync-status"]')?.textContent ?? ''
      const filesDone = () =>
        Number(
          [...document.querySelectorAll('[data-slot="figure"]')]
            .find((figure) => figure.textContent.startsWith('Files'))
            ?.querySelector('dd')
            ?.textContent.replace(/,/g, '') ?? 0,
        )
      await t.waitFor(() => status().includes('Copying') && status().includes('Project 2 of 2') && filesDone() > 0, 60000)
      // A little history for the chart, while the large files still copy.
      await t.pause(1500)
      if (!document.querySelector('[data-slot="syncing-screen"]')) throw new Error('The sync ended before the screenshot.')
    },
  },
  {
    shot: 'sync-progress-dark',
    async run(t) {
      t.theme('dark')
      await t.settle()
      if (!document.querySelector('[data-slot="syncing-screen"]')) throw new Error('The sync ended before the screenshot.')
    },
  },
  {
    shot: 'sync-report-light',
    async run(t) {
      t.theme('light')
      await t.click('Cancel the batch sync')
      await t.waitForText('Cancel the sync?')
      await t.click(t.find('Cancel sync', 'button'))
      await t.waitFor(() => t.find('Sync cancelled', 'h2'), 60000)
      await t.click(t.find('Hero Game — main branch', 'span'))
      await t.waitFor(() => document.querySelector('[data-slot="report-details"]'))
    },
  },
  {
    shot: 'sync-report-dark',
    async run(t) {
      t.theme('dark')
    },
  },
  {
    // The report and its toast at the top in the smallest window.
    shot: 'sync-report-small-light',
    size: [760, 620],
    async run(t) {
      t.theme('light')
    },
  },
]
