import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('./frontend', import.meta.url));
const outDir = fileURLToPath(new URL('./dist', import.meta.url));

// The page is served from the host's private origin (or a loopback port in tests),
// so every address in the built page stays relative.
export default defineConfig({
  root,
  base: './',
  plugins: [react(), tailwindcss()],
  server: {
    port: 5173,
    strictPort: true,
    // The development page calls "/api"; the service accepts only its own Host, so the proxy rewrites it.
    proxy: { '/api': { target: 'http://127.0.0.1:39808', changeOrigin: true, ws: true } },
  },
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
});
