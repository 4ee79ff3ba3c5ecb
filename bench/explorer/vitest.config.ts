import { defineConfig } from 'vitest/config';

// Benchmarks of the schema explorer, run by hand:
//   npm run build && xvfb-run -a npx vitest run --config bench/explorer/vitest.config.ts
export default defineConfig({
  test: {
    root: './bench/explorer',
    include: ['**/*.run.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
