import { defineConfig } from 'vitest/config';

// Benchmarks of the table-data tab, run by hand (the service binary must be built):
//   npm run build && flock /tmp/zorva-e2e.lock npx vitest run --config bench/table-data/vitest.config.ts
// It starts the real service on its fixed port, so it takes the e2e suite's lock.
export default defineConfig({
  test: {
    root: './bench/table-data',
    include: ['**/*.run.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 300_000,
  },
});
