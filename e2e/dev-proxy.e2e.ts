// The development server: its proxy carries the service token to the service, so calls through it are
// answered while the page it serves never holds the token; the service takes the development origins only
// when started with its development setting.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { createServer, type ViteDevServer } from 'vite';
import net from 'node:net';
import path from 'node:path';
import { repoRoot } from './support/paths';
import { SERVICE_TOKEN, startService, type RunningService } from './support/service';

let service: RunningService;
let dev: ViteDevServer;
let devUrl = '';

function freePort(): Promise<number> {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address() as net.AddressInfo;
      s.close(() => resolve(port));
    });
  });
}

beforeAll(async () => {
  const port = await freePort();
  service = await startService({
    port: await freePort(),
    allowedOrigins: [`http://localhost:${port}`],
    env: { ZORVA_DEV: '1' },
  });
  process.env.ZORVA_SERVICE_PORT = String(service.port);
  process.env.ZORVA_TOKEN_FILE = service.tokenFile;
  dev = await createServer({
    configFile: path.join(repoRoot, 'vite.config.ts'),
    logLevel: 'warn',
    server: { port, strictPort: true, host: '127.0.0.1' },
  });
  await dev.listen();
  devUrl = `http://127.0.0.1:${port}`;
});

afterAll(async () => {
  await dev?.close();
  await service?.stop();
  delete process.env.ZORVA_SERVICE_PORT;
  delete process.env.ZORVA_TOKEN_FILE;
});

test('calls through the development proxy carry the token; the same calls straight to the service do not', async () => {
  const saved = await fetch(`${devUrl}/api/saved-queries`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'Through the proxy', sql: 'SELECT 1', database: 'main' }),
  });
  expect(saved.status).toBe(200);
  const listed = (await (await fetch(`${devUrl}/api/saved-queries?database=main`)).json()) as {
    queries: { name: string }[];
  };
  expect(listed.queries.map((q) => q.name)).toEqual(['Through the proxy']);
  const straight = await fetch(`${service.baseUrl}/saved-queries?database=main`);
  expect(straight.status).toBe(401);
  // The development page's origin passes: the service runs with its development setting.
  const fromPage = await fetch(`${devUrl}/api/connections`, {
    headers: { Origin: devUrl.replace('127.0.0.1', 'localhost') },
  });
  expect(fromPage.status).toBe(200);
  const foreign = await fetch(`${devUrl}/api/connections`, { headers: { Origin: 'http://evil.example' } });
  expect(foreign.status).toBe(403);
});

test('the page the development server serves holds no token', async () => {
  const html = await (await fetch(`${devUrl}/`)).text();
  expect(html).toContain('<div id="root">');
  expect(html).not.toContain(SERVICE_TOKEN);
  const entry = await (await fetch(`${devUrl}/main.tsx`)).text();
  expect(entry).not.toContain(SERVICE_TOKEN);
});
