// The review of a three-project batch in both themes, also in the smallest
// window: one plan would delete most of its backup (a red notice) and one
// source has assets without their .meta files (an amber panel). Then the
// safety notices up close, one project opened on its entries, and the
// deletion confirmation before and after its tick.
[
  {
    shot: 'review-light',
    async run(t) {
      t.theme('light')
      await t.click(await t.waitForText('Scan all (3)'))
      await t.waitForText('Ready to sync all 3 projects')
    },
  },
  {
    shot: 'review-dark',
    async run(t) {
      t.theme('dark')
    },
  },
  {
    // The actions stay in the bar under the review in the smallest window.
    shot: 'review-small-light',
    size: [760, 620],
    async run(t) {
      t.theme('light')
      const start = document.querySelector('[data-slot="start-sync"]').getBoundingClientRect()
      if (start.bottom > innerHeight || start.top < 0) throw new Error('"Start sync" is out of view.')
    },
  },
  {
    shot: 'review-small-dark',
    async run(t) {
      t.theme('dark')
    },
  },
  {
    shot: 'review-safety-dark',
    size: [980, 760],
    async run(t) {
      await t.click(t.find('Show the paths', 'button'))
      await t.waitForText('Hide the paths', 'button')
      t.find('Archive (old laptop)', 'button').scrollIntoView({ block: 'center' })
    },
  },
  {
    shot: 'review-safety-light',
    async run(t) {
      t.theme('light')
    },
  },
  {
    shot: 'review-entries-light',
    async run(t) {
      await t.click(t.find('Hide the paths', 'button'))
      await t.click(t.find('Hero Game', 'button'))
      const filter = await t.waitForText('Filter files by path', 'input')
      filter.scrollIntoView({ block: 'center' })
    },
  },
  {
    shot: 'review-entries-dark',
    async run(t) {
      t.theme('dark')
    },
  },
  {
    shot: 'review-confirm-dark',
    async run(t) {
      await t.click(document.querySelector('[data-slot="start-sync"]'))
      await t.waitForText('Delete files from targets?')
    },
  },
  {
    shot: 'review-confirm-ticked-light',
    async run(t) {
      t.theme('light')
      await t.click(t.find('I understand that 120 files will be deleted from the target', 'label'))
      await t.waitFor(() => !t.find('Delete & sync', 'button').disabled)
    },
  },
]
