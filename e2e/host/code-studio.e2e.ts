// Code Studio's script runner in the real desktop window: the Worker and the QuickJS WebAssembly file load
// from the embedded assets (zorva://localhost), a script runs isolated from the page and its host bridge,
// and an endless loop ends with the time-out while the page goes on answering.
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { distDir } from '../support/paths';
import { holdPort, startHost, type HostSession } from './driver';
import { HostWindow } from '../support/pages/host-window';

describe('Code Studio runner in the desktop window', () => {
  let host: HostSession;
  let app: HostWindow;
  let service: Awaited<ReturnType<typeof holdPort>>;

  beforeAll(async () => {
    service = await holdPort();
    host = await startHost({ ZORVA_SERVICE_PORT: String(service.port) });
    app = new HostWindow(host);
    await app.waitForApp();
    await app.skipTour();
  });

  afterAll(async () => {
    await host?.close();
    await service?.close();
  });

  test('the WebAssembly file is served as application/wasm from the embedded assets', async () => {
    const wasm = fs.readdirSync(path.join(distDir, 'assets')).find((f) => f.endsWith('.wasm'));
    expect(wasm).toBeDefined();
    const type = await host.run(`return (await fetch('/assets/${wasm}')).headers.get('content-type');`);
    expect(type).toBe('application/wasm');
  });

  test('a script runs in the QuickJS Worker and reaches nothing of the page or the host', async () => {
    await app.openCodeStudioOn({
      id: 'file_host',
      name: 'probe.js',
      content: [
        'console.log("hello from", "quickjs");',
        'return [typeof fetch, typeof XMLHttpRequest, typeof WebSocket, typeof localStorage, typeof indexedDB,',
        '  typeof window, typeof document, typeof importScripts, typeof webkit, typeof __ZORVA__].join();',
      ].join('\n'),
    });
    const text = await app.runStudio();
    expect(text).toMatch(/✓ Script completed in \d+ms/);
    expect(text).toContain('hello from quickjs');
    expect(text).toContain(`Result: ${Array(10).fill('undefined').join()}`);
  });

  test('an endless loop ends with the time-out while the page keeps answering', async () => {
    await app.openCodeStudioOn({ id: 'file_loop', name: 'loop.js', content: 'while (true) {}' });
    const started = Date.now();
    await app.startRun();
    // The page answers while the script spins in its Worker.
    expect(await host.run('return 6 * 7;')).toBe(42);
    expect(Date.now() - started).toBeLessThan(4000);
    await app.waitForConsoleError('the time-out', 'timed out');
  });
});
