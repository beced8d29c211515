// The settings dialog from the header's gear: each section in both themes.
[
  {
    shot: 'settings-sync-light',
    async run(t) {
      t.theme('light')
      await t.click('Settings')
      await t.waitForText('Multi-threaded sync')
      await t.waitFor(() => t.find('Change detection') && document.querySelector('[role="combobox"]'))
    },
  },
  {
    shot: 'settings-sync-dark',
    async run(t) {
      t.theme('dark')
    },
  },
  {
    shot: 'settings-appearance-dark',
    async run(t) {
      await t.click('Appearance')
      await t.waitForText("System follows the system's light/dark setting, also when it changes.")
    },
  },
  {
    shot: 'settings-appearance-light',
    async run(t) {
      t.theme('light')
    },
  },
  {
    shot: 'settings-about-light',
    async run(t) {
      await t.click('About')
      await t.waitForText('Under the hood')
      // The versions arrive from the shell once the dialog has asked.
      await t.waitFor(() => {
        const shell = document.querySelector('[data-testid="under-the-hood"] dd')
        return shell && shell.textContent !== '\u2014'
      })
    },
  },
  {
    shot: 'settings-about-dark',
    async run(t) {
      t.theme('dark')
    },
  },
]
