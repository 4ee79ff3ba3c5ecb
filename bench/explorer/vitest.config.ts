import { defineConfig } from 'vitest/config';

// Benchmarks of the schema explorer, run by hand:
//   npm run build && flock /tmp/zorva-e2e.lock xvfb-run -a npx vitest run --config bench/explorer/vitest.config.ts
// It answers the page on the service's fixed port, so it takes the browser flows' lock.
export default defineConfig({
  test: {
    root: './bench/explorer',
    include: ['**/*.run.ts'],
    environment: 'node',
    // Each file answers the page on the service's port: one file at a time.
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
