// The review of a two-project batch in both themes, then one project opened
// on its entries and the deletion confirmation. Each step waits until a
// frame with its change has been drawn: a busy machine draws slowly.
[
  {
    shot: 'review-light',
    async run(t) {
      t.theme('light')
      await t.click(await t.waitForText('Scan all (2)'))
      await t.waitForText('Ready to sync both projects')
      await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))
    },
  },
  {
    shot: 'review-dark',
    async run(t) {
      t.theme('dark')
      await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))
    },
  },
  {
    shot: 'review-entries-dark',
    async run(t) {
      await t.click(t.find('Hero Game', 'button'))
      await t.waitForText('Filter files by path', 'input')
      await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))
    },
  },
  {
    shot: 'review-entries-light',
    async run(t) {
      t.theme('light')
      await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))
    },
  },
  {
    shot: 'review-confirm-light',
    async run(t) {
      await t.click(t.find('Start sync, including 6 deletions'))
      await t.waitForText('Delete files from the target?')
      await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))
    },
  },
]
