// The review of a three-project batch in both themes: one plan would delete
// most of its backup (a red notice) and one source has assets without their
// .meta files (an amber panel). Then the safety notices up close, one
// project opened on its entries, and the deletion confirmation before and
// after its tick. Each step waits until its colour transitions have ended
// (endless animations such as spinners aside) and a frame with its change
// has been drawn: a busy machine draws slowly.
(() => {
  const settled = async () => {
    const ending = document.getAnimations().filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
    await Promise.all(ending.map((animation) => animation.finished.catch(() => {})))
    await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))
  }
  return [
    {
      shot: 'review-light',
      async run(t) {
        t.theme('light')
        await t.click(await t.waitForText('Scan all (3)'))
        await t.waitForText('Ready to sync all 3 projects')
        await settled()
      },
    },
    {
      shot: 'review-dark',
      async run(t) {
        t.theme('dark')
        await settled()
      },
    },
    {
      shot: 'review-safety-dark',
      async run(t) {
        await t.click(t.find('Show the paths', 'button'))
        await t.waitForText('Hide the paths', 'button')
        t.find('Archive (old laptop)', 'button').scrollIntoView({ block: 'center' })
        await settled()
      },
    },
    {
      shot: 'review-safety-light',
      async run(t) {
        t.theme('light')
        await settled()
      },
    },
    {
      shot: 'review-entries-light',
      async run(t) {
        await t.click(t.find('Hide the paths', 'button'))
        await t.click(t.find('Hero Game', 'button'))
        const filter = await t.waitForText('Filter files by path', 'input')
        filter.scrollIntoView({ block: 'center' })
        await settled()
      },
    },
    {
      shot: 'review-entries-dark',
      async run(t) {
        t.theme('dark')
        await settled()
      },
    },
    {
      shot: 'review-confirm-dark',
      async run(t) {
        await t.click(document.querySelector('[data-slot="start-sync"]'))
        await t.waitForText('Delete files from targets?')
        await settled()
      },
    },
    {
      shot: 'review-confirm-ticked-light',
      async run(t) {
        t.theme('light')
        await t.click(t.find('I understand that 120 files will be deleted from the target', 'label'))
        await t.waitFor(() => !t.find('Delete & sync', 'button').disabled)
        await settled()
      },
    },
  ]
})()
