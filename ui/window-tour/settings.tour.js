// The settings dialog from the header's gear: each section in both themes,
// then About in the smallest window, and the focus back on the gear once
// Escape has closed it. The runner settles the page after every step before
// its screenshot.
[
  {
    shot: 'settings-sync-light',
    async run(t) {
      t.theme('light')
      // A click gives the gear the focus in this window, as a real one would.
      const gear = t.find('Settings', 'button')
      gear.focus()
      await t.click(gear)
      // The switch is enabled once the settings have loaded.
      await t.waitFor(() => t.find('Change detection') && document.querySelector('[role="switch"]:not([disabled])'))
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
  {
    // The foot of "About": Under the hood and the closing line.
    shot: 'settings-about-end-dark',
    async run(t) {
      const content = document.querySelector('[data-testid="settings-content"]')
      content.scrollTop = content.scrollHeight
      await t.waitFor(() => content.scrollTop > 0)
    },
  },
  {
    shot: 'settings-small-light',
    size: [760, 620],
    async run(t) {
      t.theme('light')
      if (innerWidth > 760 || innerHeight > 620) throw new Error(`The window is ${innerWidth} x ${innerHeight}.`)
    },
  },
  {
    shot: 'settings-closed-dark',
    async run(t) {
      t.theme('dark')
      t.press('Escape')
      await t.waitFor(() => !document.querySelector('[role="dialog"]'))
      await t.waitFor(() => document.activeElement?.getAttribute('aria-label') === 'Settings', 5000)
    },
  },
]
