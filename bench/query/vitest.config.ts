import { defineConfig } from 'vitest/config';

// Benchmarks of the query tab's results, run by hand (the service binary must be built):
//   npm run build && flock /tmp/zorva-e2e.lock npx vitest run --config bench/query/vitest.config.ts
// It starts the real service on its fixed port, so it takes the e2e suite's lock.
export default defineConfig({
  test: {
    root: './bench/query',
    include: ['**/*.run.ts'],
    environment: 'node',
    // Each file starts the service on its fixed port: one file at a time.
    fileParallelism: false,
    testTimeout: 600_000,
    hookTimeout: 300_000,
  },
});
