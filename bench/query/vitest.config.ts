import { defineConfig } from 'vitest/config';

// Benchmarks of the query tab's results, run by hand (the service binary must be built):
//   npm run build && xvfb-run -a npx vitest run --config bench/query/vitest.config.ts
// It starts the real service on its fixed port: don't run it beside the e2e suite.
export default defineConfig({
  test: {
    root: './bench/query',
    include: ['**/*.run.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 300_000,
  },
});
