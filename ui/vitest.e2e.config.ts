// End-to-end tests: headless Chromium against the test bridge
// (VELLAMIR_TEST_BRIDGE names its executable). Files run one after another:
// each starts its own bridge and browser, and the machine is small.
import { defineConfig } from 'vitest/config'

export default defineConfig({
  root: import.meta.dirname,
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
})
