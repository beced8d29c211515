// The projects screen before the first project, in both themes.
[
  {
    shot: 'projects-empty-light',
    async run(t) {
      t.theme('light')
      await t.waitForText('Add your first project')
    },
  },
  {
    shot: 'projects-empty-dark',
    async run(t) {
      t.theme('dark')
    },
  },
]
