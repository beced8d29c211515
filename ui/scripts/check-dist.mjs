// Fails the build unless the output holds exactly the eight files the
// window embeds: index.html, one script, one style sheet and the five
// Geist subsets. Anything else would be missing from the executable.
import { readdirSync, statSync } from 'node:fs'
import path from 'node:path'

const outDir = path.resolve(process.env.VELLAMIR_UI_OUT_DIR ?? path.join(import.meta.dirname, '..', 'dist'))

function list(dir, prefix = '') {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name)
    return statSync(full).isDirectory() ? list(full, `${prefix}${name}/`) : [`${prefix}${name}`]
  })
}

const files = list(outDir).sort()
const expected = [
  /^index\.html$/,
  /^assets\/index-[\w-]+\.js$/,
  /^assets\/index-[\w-]+\.css$/,
  ...['latin', 'latin-ext', 'cyrillic', 'cyrillic-ext', 'vietnamese'].map(
    (subset) => new RegExp(`^assets/geist-${subset}-wght-normal-[\\w-]+\\.woff2$`),
  ),
]

const problems = []
for (const pattern of expected) {
  const matches = files.filter((f) => pattern.test(f))
  if (matches.length !== 1)
    problems.push(`expected one file like ${pattern}, found ${matches.length}: ${matches.join(', ')}`)
}
const unexpected = files.filter((f) => !expected.some((p) => p.test(f)))
if (unexpected.length) problems.push(`unexpected files: ${unexpected.join(', ')}`)
if (files.length !== 8) problems.push(`expected 8 files, found ${files.length}`)

if (problems.length) {
  console.error(`The interface build in ${outDir} is not the eight embedded files:\n  ${problems.join('\n  ')}`)
  process.exit(1)
}
console.log(`Interface build: ${files.length} files in ${outDir}`)
