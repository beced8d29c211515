// The projects screen: the list with one ready project and one that needs
// attention, in both themes, then the editor on the one that needs it.
[
  {
    shot: 'projects-list-light',
    async run(t) {
      t.theme('light')
      await t.waitForText('Level Editor')
      await t.waitFor(() => !t.find('Checking…') && t.find('Not Unity — unconfirmed'))
    },
  },
  {
    shot: 'projects-list-dark',
    async run(t) {
      t.theme('dark')
    },
  },
  {
    shot: 'projects-editor-dark',
    async run(t) {
      await t.click('Edit Level Editor')
      await t.waitForText('Edit project')
      await t.waitFor(() => t.find('Not a Unity project') && t.find('Unity 2022.3.10f1'))
    },
  },
  {
    shot: 'projects-editor-light',
    async run(t) {
      t.theme('light')
    },
  },
]
