// The projects screen crowded: long names and paths cut, every kind of last
// run, shared targets and problems, in both themes; then the editor of the
// longest name.
[
  {
    shot: 'projects-crowded-light',
    async run(t) {
      t.theme('light')
      await t.waitForText('Physics Experiments')
      await t.waitFor(() => !t.find('Checking…') && t.find('Shared target'))
    },
  },
  {
    shot: 'projects-crowded-dark',
    async run(t) {
      t.theme('dark')
    },
  },
  {
    shot: 'projects-crowded-editor-light',
    async run(t) {
      t.theme('light')
      await t.click("Edit The Extraordinarily Long-Named Open World Adventure Project With Everything In It (Director's Cut)")
      await t.waitForText('Edit project')
      await t.waitFor(() => t.find('Unity 6000.0.23f1'))
    },
  },
]
