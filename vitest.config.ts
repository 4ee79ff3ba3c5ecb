import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Unit and component tests of the front end (jsdom). Browser flows live in e2e/.
export default defineConfig({
  plugins: [react()],
  test: {
    // In CI a test that fails once is run once more: the machine may be loaded by builds and browsers.
    retry: process.env.CI ? 1 : 0,
    root: './frontend',
    environment: 'jsdom',
    include: ['**/*.test.{ts,tsx}'],
    setupFiles: ['./test-setup.ts'],
    restoreMocks: true,
    // Component tests share the machine with builds and browsers in CI: allow for a slow machine.
    testTimeout: 20_000,
  },
});
