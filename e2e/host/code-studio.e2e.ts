// Code Studio's script runner in the real desktop window: the Worker and the QuickJS WebAssembly file load
// from the embedded assets (zorva://localhost), a script runs isolated from the page and its host bridge,
// and an endless loop ends with the time-out while the page goes on answering.
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { distDir } from '../support/paths';
import { holdPort, startHost, type HostSession } from './driver';

const clickButton = (label: string) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)}).click();`;

/** Opens Code Studio on one JavaScript file holding `code`, runs it and returns the console's text. */
async function runInStudio(host: HostSession, code: string): Promise<string> {
  await host.run(`
    localStorage.setItem('zorva_code_studio_session_v3', JSON.stringify({
      files: [{ id: 'file_host', name: 'probe.js', content: ${JSON.stringify(code)}, language: 'javascript', isDirty: false }],
      activeFileId: 'file_host', updatedAt: Date.now() }));
    const closeStudio = document.querySelector('[data-tab-id][title="Code Studio"] [aria-label^="Close"]');
    if (closeStudio) closeStudio.click();
  `);
  await host.waitUntil('the studio to close', `!document.querySelector('[data-testid="code-studio"]')`);
  await host.run(`document.querySelector('button[aria-label="Code Studio"]').click();`);
  await host.waitUntil('Code Studio', `document.querySelector('[data-testid="code-studio"]')`);
  await host.run(clickButton('Run'));
  await host.waitUntil(
    'the run to end',
    `document.querySelector('[data-testid="console-output"]') && [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Run' && !b.disabled)`,
  );
  return host.run<string>(`return document.querySelector('[data-testid="console-output"]').innerText;`);
}

describe('Code Studio runner in the desktop window', () => {
  let host: HostSession;
  let service: Awaited<ReturnType<typeof holdPort>>;

  beforeAll(async () => {
    service = await holdPort();
    host = await startHost({ ZORVA_SERVICE_PORT: String(service.port) });
    await host.waitUntil('the page shell', `document.querySelector('[data-testid="app-root"]')`);
    await host.run(`localStorage.setItem('zorva_onboarding_seen', '1');`);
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
    const text = await runInStudio(
      host,
      [
        'console.log("hello from", "quickjs");',
        'return [typeof fetch, typeof XMLHttpRequest, typeof WebSocket, typeof localStorage, typeof indexedDB,',
        '  typeof window, typeof document, typeof importScripts, typeof webkit, typeof __ZORVA__].join();',
      ].join('\n'),
    );
    expect(text).toMatch(/✓ Script completed in \d+ms/);
    expect(text).toContain('hello from quickjs');
    expect(text).toContain(`Result: ${Array(10).fill('undefined').join()}`);
  });

  test('an endless loop ends with the time-out while the page keeps answering', async () => {
    await host.run(`
      localStorage.setItem('zorva_code_studio_session_v3', JSON.stringify({
        files: [{ id: 'file_loop', name: 'loop.js', content: 'while (true) {}', language: 'javascript', isDirty: false }],
        activeFileId: 'file_loop', updatedAt: Date.now() }));
      document.querySelector('[data-tab-id][title="Code Studio"] [aria-label^="Close"]')?.click();
    `);
    await host.waitUntil('the studio to close', `!document.querySelector('[data-testid="code-studio"]')`);
    await host.run(`document.querySelector('button[aria-label="Code Studio"]').click();`);
    await host.waitUntil('Code Studio', `document.querySelector('[data-testid="code-studio"]')`);
    const started = Date.now();
    await host.run(clickButton('Run'));
    // The page answers while the script spins in its Worker.
    expect(await host.run('return 6 * 7;')).toBe(42);
    expect(Date.now() - started).toBeLessThan(4000);
    await host.waitUntil(
      'the time-out',
      `document.querySelector('[data-testid="console-error"]')?.innerText.includes('timed out')`,
    );
  });
});
