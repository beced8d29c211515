// Undo of a sync in the real window: the project is synced (deleting and
// replacing files, which are kept), then "Undo last sync…" from its menu
// shows its confirmation in both themes, and the undo ends with its toast
// and the row's last run "Undone".
[
  {
    shot: 'undo-confirm-light',
    async run(t) {
      t.theme('light')
      await t.waitFor(() => {
        const button = t.find('Sync Hero Game', 'button')
        return button && !button.disabled
      }, 30000)
      await t.click(t.find('Sync Hero Game', 'button'))
      await t.waitFor(() => document.querySelector('[data-slot="start-sync"]:not([disabled])'), 30000)
      await t.click(document.querySelector('[data-slot="start-sync"]'))
      await t.click(await t.waitForText('Delete & sync', 'button'))
      await t.waitForText('Sync complete', 'h2')
      await t.click(t.find('Done', 'button'))
      const more = await t.waitForText('More actions for Hero Game', 'button')
      more.focus()
      t.press('Enter', more)
      await t.waitFor(() => {
        const item = [...document.querySelectorAll('[role="menuitem"]')].find((el) => el.textContent.includes('Undo last sync'))
        return item && item.getAttribute('aria-disabled') === 'false'
      }, 30000)
      const item = [...document.querySelectorAll('[role="menuitem"]')].find((el) => el.textContent.includes('Undo last sync'))
      await t.click(item)
      await t.waitForText('Keep as it is', 'button')
      await t.waitFor(() => document.activeElement?.textContent === 'Keep as it is')
    },
  },
  {
    shot: 'undo-confirm-dark',
    async run(t) {
      t.theme('dark')
    },
  },
  {
    shot: 'undo-done-light',
    async run(t) {
      t.theme('light')
      const dialog = document.querySelector('[data-testid="undo-dialog"]')
      const undo = [...dialog.querySelectorAll('button')].find((button) => button.textContent === 'Undo')
      await t.click(undo)
      await t.waitForText('Sync undone')
      await t.waitFor(() => document.querySelector('[data-slot="last-sync"]')?.textContent.includes('Undone'), 30000)
    },
  },
  {
    shot: 'undo-done-dark',
    async run(t) {
      t.theme('dark')
    },
  },
]
