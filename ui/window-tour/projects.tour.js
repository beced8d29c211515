// The projects screen: the list with one ready project and one that needs
// attention, in both themes, then the editor on the one that needs it, its
// Delete asking (over the unchanged editor) and deleting, the toast at the
// top and the focus on the list; last the list in the smallest window.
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
  {
    shot: 'projects-editor-delete-dark',
    async run(t) {
      t.theme('dark')
      await t.click(t.find('Delete', 'button'))
      await t.waitForText('Delete \u201cLevel Editor\u201d?')
      // Neither the confirmation nor the editor under it goes away by itself.
      await t.pause(500)
      if (!t.find('Delete \u201cLevel Editor\u201d?') || !document.querySelector('[data-testid="project-editor"]')) {
        throw new Error('The confirmation or the editor closed by itself.')
      }
    },
  },
  {
    shot: 'projects-deleted-light',
    async run(t) {
      t.theme('light')
      await t.click(t.find('Delete project', 'button'))
      await t.waitForText('Project deleted')
      await t.waitFor(() => !document.querySelector('[data-testid="project-editor"]') && !t.find('Level Editor', 'button'))
      // Its row is gone: the focus is on the list.
      await t.waitFor(() => document.activeElement?.id === 'projects-heading', 5000)
    },
  },
  {
    shot: 'projects-small-dark',
    size: [760, 620],
    async run(t) {
      t.theme('dark')
      if (innerWidth > 760 || innerHeight > 620) throw new Error(`The window is ${innerWidth} x ${innerHeight}.`)
    },
  },
]
