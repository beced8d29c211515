// The checking and scanning screens of a four-project batch in the real
// window, in both themes: two projects share a backup folder and are
// skipped, one has a long name. The core answers at once on a small tree,
// so the page holds its answers back (wrapping the shell's answer hook)
// until each screen has been seen, then lets them through and ends on the
// review.
(() => {
  // Answers the page's `hold` accepts wait until released. The scenario is
  // evaluated afresh for every step, so what the steps share lives on the
  // window.
  const tour = (window.__tourAnswers ??= { hold: () => false, held: [], realResolve: null })
  const holdAnswers = (which) => {
    if (!tour.realResolve) {
      tour.realResolve = window.__vellamirResolve
      window.__vellamirResolve = (id, ok, value) => {
        if (tour.hold(value)) tour.held.push([id, ok, value])
        else tour.realResolve(id, ok, value)
      }
    }
    tour.hold = which
  }
  const releaseAnswers = () => {
    tour.hold = () => false
    for (const answer of tour.held.splice(0)) tour.realResolve(...answer)
  }
  const isInspection = (value) => typeof value === 'object' && value !== null && 'isUnityProject' in value
  const isPlan = (value) => typeof value === 'object' && value !== null && 'planId' in value

  return [
    {
      shot: 'checking-light',
      async run(t) {
        t.theme('light')
        const start = await t.waitForText('Scan all (4)', 'button')
        holdAnswers(isInspection)
        await t.click(start)
        await t.waitForText('Checking projects…')
        await t.waitFor(() => tour.held.length > 0)
      },
    },
    {
      shot: 'checking-dark',
      async run(t) {
        t.theme('dark')
      },
    },
    {
      shot: 'scanning-dark',
      async run(t) {
        releaseAnswers()
        holdAnswers(isPlan)
        await t.waitForText('Project 1 of 2 · Hero Game')
        await t.waitFor(() => tour.held.length > 0)
        // The elapsed clock has ticked at least once.
        await t.waitFor(() => /entries · [1-9]/.test(document.querySelector('[data-slot="scan-card"]')?.textContent ?? ''), 15000)
      },
    },
    {
      shot: 'scanning-light',
      async run(t) {
        t.theme('light')
      },
    },
    {
      shot: 'scanning-second-light',
      async run(t) {
        releaseAnswers()
        holdAnswers(isPlan)
        await t.waitForText('Project 2 of 2 · The Long Campaign of the Northern Kingdoms — Definitive Edition (2026 remaster)')
        await t.waitFor(() => tour.held.length > 0)
      },
    },
    {
      shot: 'scanning-review-light',
      async run(t) {
        releaseAnswers()
        await t.waitForText('Ready to sync 2 of 4 projects')
      },
    },
  ]
})()
