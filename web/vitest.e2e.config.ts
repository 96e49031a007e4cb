// Document tests: headless Chromium (Debian's) against the served build.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['./e2e/global-setup.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
    // A browser test that loses a race with the page's timers gets one more
    // try; one that fails twice fails the run.
    retry: 1,
  },
});
