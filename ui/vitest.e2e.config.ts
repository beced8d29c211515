// End-to-end tests: headless Chromium against the test bridge
// (VELLAMIR_TEST_BRIDGE names its executable). Files run one after another:
// each starts its own bridges and browser, and the machine is small. The
// deadlines are a safety net for a loaded machine, not a measure: a test
// waits for what it expects to see.
import { defineConfig } from 'vitest/config'

export default defineConfig({
  root: import.meta.dirname,
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 180_000,
    hookTimeout: 120_000,
  },
})
