import { defineConfig } from 'vitest/config';

// Benchmarks of the diagram tab, run by hand:
//   npm run build && xvfb-run -a npx vitest run --config bench/compare/vitest.config.ts
export default defineConfig({
  test: {
    root: './bench/compare',
    include: ['**/*.run.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
