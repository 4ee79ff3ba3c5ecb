import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const root = fileURLToPath(new URL('./frontend', import.meta.url));
const outDir = fileURLToPath(new URL('./dist', import.meta.url));

// The development page calls the service through this server's proxy, which adds the service token, so
// the token never reaches a browser page. The token is read on every call from ZORVA_TOKEN_FILE, else
// from the file a service started without one makes for its port (as the desktop host would find it).
const servicePort = Number(process.env.ZORVA_SERVICE_PORT) || 39808;

function defaultTokenFile(port: number): string {
  const name = `service-${port}.token`;
  const runtime = process.env.XDG_RUNTIME_DIR;
  try {
    const st = runtime ? fs.statSync(runtime) : undefined;
    if (runtime && st?.isDirectory() && (st.mode & 0o077) === 0) return path.join(runtime, 'zorvasql-studio', name);
  } catch {
    /* fall through to the data folder */
  }
  const data =
    process.env.XDG_DATA_HOME && path.isAbsolute(process.env.XDG_DATA_HOME)
      ? process.env.XDG_DATA_HOME
      : path.join(process.env.HOME || os.tmpdir(), '.local', 'share');
  return path.join(data, 'com.zorva.sqlstudio', name);
}

function serviceToken(): string | undefined {
  try {
    return fs.readFileSync(process.env.ZORVA_TOKEN_FILE || defaultTokenFile(servicePort), 'utf8').trim() || undefined;
  } catch {
    return undefined;
  }
}

function addToken(req: { setHeader(name: string, value: string): void }) {
  const token = serviceToken();
  if (token) req.setHeader('Authorization', `Bearer ${token}`);
}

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
    // The service must run with ZORVA_DEV=1 to accept this page's origin.
    proxy: {
      '/api': {
        target: `http://127.0.0.1:${servicePort}`,
        changeOrigin: true,
        ws: true,
        configure: (proxy) => {
          proxy.on('proxyReq', addToken);
          proxy.on('proxyReqWs', addToken);
        },
      },
    },
  },
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      // The front end's own modules run nothing when imported (style sheets aside), so a module that an area's
      // index re-exports is bundled only where its exports are used: a panel loaded on first use stays in its
      // own chunk even though the index the main chunk imports names it.
      treeshake: {
        moduleSideEffects: (id) => !id.startsWith(root + '/') || /\.css($|\?)/.test(id),
      },
    },
  },
});
