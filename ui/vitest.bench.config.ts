// Benchmarks that drive the page in headless Chromium (run by the scripts
// in bench/, never by CTest): they print figures and fail only when they
// cannot measure.
import { defineConfig } from 'vitest/config'

export default defineConfig({
  root: import.meta.dirname,
  test: {
    include: ['e2e/*.bench-run.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
})
