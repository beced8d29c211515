// Runs outside the window: a row synced by its schedule and one whose
// scheduled sync was held (it needs attention), then the Schedule dialog
// of the nightly project in both themes. Nothing is saved: the tour must not
// touch the machine's service manager.
[
  {
    shot: 'schedule-rows-light',
    async run(t) {
      t.theme('light')
      await t.waitFor(() => document.querySelector('[data-slot="last-sync"][data-by="outside"]'), 30000)
      await t.waitForText('Needs attention')
    },
  },
  {
    shot: 'schedule-dialog-light',
    async run(t) {
      const more = await t.waitForText('More actions for Hero Game', 'button')
      more.focus()
      t.press('Enter', more)
      const item = await t.waitFor(
        () => [...document.querySelectorAll('[role="menuitem"]')].find((el) => el.textContent.includes('Schedule…')),
        10000,
      )
      await t.click(item)
      await t.waitForText('Schedule “Hero Game”', 'h2')
    },
  },
  {
    shot: 'schedule-dialog-dark',
    async run(t) {
      t.theme('dark')
    },
  },
]
