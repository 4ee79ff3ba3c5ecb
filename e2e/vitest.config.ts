import { defineConfig } from 'vitest/config';

// Browser flows (Debian's Chromium through playwright-core) and real-host flows (WebKitWebDriver).
// Files run one after another: they share the service's fixed port and the display.
export default defineConfig({
  test: {
    // In CI a test that fails once is run once more: the machine may be loaded by builds and browsers.
    retry: process.env.CI ? 1 : 0,
    root: './e2e',
    include: ['**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
