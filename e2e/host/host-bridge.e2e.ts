// The real host under the test display, driven through WebKitWebDriver: the page shell, the host globals, host
// commands and plug-in commands from the page, host events, and replies that outlive their page.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { binDir } from '../support/paths';
import { holdPort, startHost, type HostSession } from './driver';
import { HostWindow, hostSelectors } from '../support/pages/host-window';

const invoke = (cmd: string, args?: unknown) =>
  `return window.__ZORVA_INTERNALS__.invoke(${JSON.stringify(cmd)}${args === undefined ? '' : `, ${JSON.stringify(args)}`});`;

describe('host bridge', () => {
  let host: HostSession;
  let app: HostWindow;
  let service: Awaited<ReturnType<typeof holdPort>>;

  beforeAll(async () => {
    service = await holdPort(); // a running "service": the host starts none
    host = await startHost({ ZORVA_SERVICE_PORT: String(service.port), ZORVA_TEST_ASYNC_DELAY_MS: '1500' });
    app = new HostWindow(host);
    await app.waitForShell();
  });

  afterAll(async () => {
    await host?.close();
    await service?.close();
  });

  test('the embedded page shell renders with the host globals', async () => {
    expect(await host.run('return document.title;')).toBe('ZorvaSQL Studio');
    expect(await host.run('return location.href;')).toBe('zorva://localhost/index.html');
    expect(await app.pageIcon()).toBe('./logo.png');
    const globals = await host.run(`return {
      flag: window.__ZORVA_HOST__,
      label: window.__ZORVA_INTERNALS__.metadata.currentWindow.label,
      api: typeof window.__ZORVA__.core.invoke,
      ipc: typeof window.__ZORVA_IPC__,
      logo: (await fetch('/logo.png')).headers.get('content-type'),
      deepLink: (await (await fetch('/connections/7/query')).text()).includes('<div id="root">'),
    };`);
    expect(globals).toEqual({
      flag: true,
      label: 'main',
      api: 'function',
      ipc: 'function',
      logo: 'image/png',
      deepLink: true,
    });
  });

  test('a program on the service port that did not prove the token gets no token and the page knows why', async () => {
    const link = await host.run<{ token: unknown; error: string }>('return window.__ZORVA_SERVICE__;');
    expect(link.token).toBeNull();
    expect(link.error).toBe(
      `Port ${service.port} is used by a program that did not prove it is the ZorvaSQL service, so nothing was sent to it. ` +
        'Close that program and start ZorvaSQL Studio again.',
    );
    // Frozen and fixed: a script of the page cannot swap in a token of its own choosing.
    expect(
      await host.run(
        `return (function () { 'use strict'; try { window.__ZORVA_SERVICE__ = { token: 'x' }; } catch (e) { return e.name; } return 'assigned'; })();`,
      ),
    ).toBe('TypeError');
  });

  test('the page runs under its Content-Security-Policy', async () => {
    const other = await holdPort();
    try {
      const seen = await host.run<Record<string, unknown>>(
        `
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective.split(' ')[0] + ' ' + e.blockedURI));
        const header = (await fetch('/index.html')).headers.get('content-security-policy');
        let evalResult;
        try { evalResult = eval('1 + 1'); } catch (e) { evalResult = e.name; }
        let functionResult;
        try { functionResult = new Function('return 2')(); } catch (e) { functionResult = e.name; }
        window.__inlineRan = false;
        const inline = document.createElement('script');
        inline.textContent = 'window.__inlineRan = true;';
        document.body.appendChild(inline);
        // WebAssembly compiled from bytes (what the Code Studio runner does) is allowed.
        const wasm = await WebAssembly.instantiate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])).then(() => 'ran', (e) => e.name);
        // A worker from the app itself may load (the page's own script will not run in a worker, but the
        // policy lets it through); one from a blob may not.
        const script = [...document.scripts].find((s) => s.src)?.src;
        const w = new Worker(script, { type: 'module' });
        await new Promise((r) => setTimeout(r, 500));
        w.terminate();
        const selfWorker = violations.some((v) => v.startsWith('worker-src zorva')) ? 'blocked' : 'allowed';
        let blobWorker;
        try { new Worker(URL.createObjectURL(new Blob(['1'], { type: 'text/javascript' }))); blobWorker = 'started'; } catch (e) { blobWorker = e.name; }
        const elsewhere = await fetch('http://127.0.0.1:' + arguments[0] + '/x').then(() => 'answered', (e) => e.name);
        const frame = document.createElement('iframe');
        frame.src = 'http://127.0.0.1:' + arguments[0] + '/frame';
        document.body.appendChild(frame);
        const plugin = document.createElement('object');
        plugin.data = '/logo.png';
        document.body.appendChild(plugin);
        await new Promise((r) => setTimeout(r, 500));
        frame.remove(); plugin.remove();
        return { header, evalResult, functionResult, inlineRan: window.__inlineRan, wasm, selfWorker, blobWorker, elsewhere,
                 violations: [...new Set(violations)].sort() };`,
        other.port,
      );
      expect(seen.header).toBe(
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; " +
          `connect-src 'self' http://127.0.0.1:${service.port} ws://127.0.0.1:${service.port} blob: data:; ` +
          "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; media-src 'self' data: blob:; " +
          "object-src 'none'; frame-src 'self' blob:; frame-ancestors 'self'; base-uri 'self'; form-action 'self'",
      );
      expect(seen).toMatchObject({
        evalResult: 'EvalError',
        functionResult: 'EvalError',
        inlineRan: false,
        wasm: 'ran',
        selfWorker: 'allowed',
        blobWorker: 'SecurityError',
        elsewhere: 'TypeError',
      });
      const violations = seen.violations as string[];
      for (const directive of ['connect-src', 'frame-src', 'object-src', 'script-src'])
        expect(
          violations.some((v) => v.startsWith(directive)),
          `${directive} in ${violations.join(', ')}`,
        ).toBe(true);
    } finally {
      await other.close();
    }
  });

  test('commands answer with results or the host error texts', async () => {
    expect(await host.run(invoke('plugin:app|version'))).toBe('1.0.7');
    expect(await host.run(invoke('plugin:app|name'))).toBe('ZorvaSQL-Studio');
    expect(await host.run(invoke('plugin:window|title'))).toBe('ZorvaSQL Studio');
    const inner = await host.run<{ width: number; height: number }>(invoke('plugin:window|inner_size'));
    expect(inner.width).toBeGreaterThan(0);
    expect(await host.run(invoke('plugin:window|is_minimized'))).toBe(false);
    // No window manager here, so the window keeps its restored size: the page area is 1440 × 900.
    expect(inner).toEqual({ width: 1440, height: 900 });
    expect(await host.run('return [window.innerWidth, window.innerHeight];')).toEqual([1440, 900]);
    await expect(host.run(invoke('no_such_command'))).rejects.toThrow('command no_such_command not found');
    await expect(host.run(invoke('Read_File_Native', { filePath: '/etc/hostname' }))).rejects.toThrow(
      'command Read_File_Native not found',
    );
    await expect(host.run(invoke('read_file_native', { filePath: 42 }))).rejects.toThrow(
      /^invalid args `filePath` for command `read_file_native`/,
    );
    await expect(host.run(invoke('plugin:window|maximize'))).rejects.toThrow(
      'plugin:window|maximize not allowed for window `main`',
    );
    await expect(host.run(invoke('plugin:log|log', { message: 'x' }))).rejects.toThrow('not allowed for window `main`');
    // The rejection value is the plain error text.
    expect(
      await host.run(`try { await window.__ZORVA__.core.invoke('nope_nope'); } catch (e) { return typeof e; }`),
    ).toBe('string');
    // A script without the window's token is turned away.
    await expect(
      host.run(
        `return window.webkit.messageHandlers.zorvaIpc.postMessage(JSON.stringify({ cmd: 'plugin:app|version', args: {} }));`,
      ),
    ).rejects.toThrow('host call without a valid window token');
  });

  test('host events reach the listening window', async () => {
    const got = await host.run(`
      const seen = [];
      const stop = await window.__ZORVA__.event.listen('zorva:e2e', (e) => seen.push(e));
      await window.__ZORVA__.event.emit('zorva:e2e', { n: 1, text: "it's \\u2019ok\\u2019 </script>" });
      const deadline = Date.now() + 5000;
      while (seen.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      stop();
      await new Promise((r) => setTimeout(r, 100));
      await window.__ZORVA__.event.emit('zorva:e2e', { n: 2 });
      await new Promise((r) => setTimeout(r, 300));
      return seen.map((e) => ({ event: e.event, payload: e.payload, windowLabel: e.windowLabel }));`);
    expect(got).toEqual([
      { event: 'zorva:e2e', payload: { n: 1, text: "it's \u2019ok\u2019 </script>" }, windowLabel: 'main' },
    ]);
  });

  test("the page client's listener table receives host events", async () => {
    // As frontend/core/hostShell.ts registers: listeners[event][id] = callback, after "plugin:event|listen".
    const got = await host.run(`
      const i = window.__ZORVA_INTERNALS__;
      const id = await i.invoke('plugin:event|listen', { event: 'zorva:client' });
      const seen = [];
      const table = (i.listeners[ 'zorva:client' ] ??= {});
      table[String(id)] = (e) => seen.push(e);
      await i.invoke('plugin:event|emit', { event: 'zorva:client', payload: [1, 'two'] });
      const deadline = Date.now() + 5000;
      while (seen.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      delete table[String(id)];
      await i.invoke('plugin:event|unlisten', { event: 'zorva:client', id });
      return seen.map((e) => ({ id: e.id === id, payload: e.payload, windowLabel: e.windowLabel }));`);
    expect(got).toEqual([{ id: true, payload: [1, 'two'], windowLabel: 'main' }]);
  });

  test('the workspace page subscribes to host events and acts on them', async () => {
    await host.waitUntil(
      'the workspace host listeners',
      `Object.keys(window.__ZORVA_INTERNALS__.listeners['menu:toggle-theme'] || {}).length > 0`,
    );
    const dark = await host.run<boolean>(`return document.documentElement.classList.contains('dark');`);
    await host.run(`await window.__ZORVA__.event.emit('menu:toggle-theme'); return null;`);
    await host.waitUntil('the theme to change', `document.documentElement.classList.contains('dark') === ${!dark}`);
  });

  test('only the bare header area drags or maximises the window, never a header button', async () => {
    // The window commands are recorded here instead of reaching the host.
    const seen = await host.run<unknown[]>(`
      const channel = window.webkit.messageHandlers.zorvaIpc;
      const seen = [];
      channel.postMessage = function (message) {
        const cmd = JSON.parse(message).cmd;
        if (cmd === 'plugin:window|start_dragging' || cmd === 'plugin:window|toggle_maximize') {
          seen.push(cmd);
          return Promise.resolve('null');
        }
        return Object.getPrototypeOf(channel).postMessage.call(channel, message);
      };
      const doubleClick = (el) => {
        for (const detail of [1, 2]) {
          el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail }));
          el.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0, detail }));
        }
        el.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, button: 0, detail: 2 }));
      };
      try {
        const header = document.querySelector(${JSON.stringify(hostSelectors.header)});
        const buttons = [...header.querySelectorAll('button')];
        for (const b of buttons) doubleClick(b.querySelector('img, svg, span') || b);
        const fromButtons = seen.splice(0);
        doubleClick(header);
        return [buttons.length > 3, fromButtons, seen];
      } finally {
        delete channel.postMessage;
      }`);
    expect(seen).toEqual([true, [], ['plugin:window|start_dragging', 'plugin:window|toggle_maximize']]);
  });

  test('Ctrl+Shift+I opens and closes the development tools of window "main"', async () => {
    const before = await host.run<number>('return window.innerHeight;');
    await host.keys(['\uE009', '\uE008', 'i']);
    await host.waitUntil('the attached development tools', `window.innerHeight < ${before}`);
    await host.keys(['\uE009', '\uE008', 'i']);
    await host.waitUntil('the development tools to close', `window.innerHeight === ${before}`);
  });

  test('pages of other origins never load in the window', async () => {
    const other = await holdPort();
    try {
      await host.run(`window.__e2eStay = true; location.href = 'http://127.0.0.1:${other.port}/'; return null;`);
      await new Promise((r) => setTimeout(r, 500));
      expect(await host.run('return [location.origin, window.__e2eStay === true];')).toEqual([
        'zorva://localhost',
        true,
      ]);
    } finally {
      await other.close();
    }
  });

  test('files dropped on the window reach the page with absolute paths; a dropped script opens in a query tab', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-drop-'));
    const file = path.join(dir, 'dropped query.sql');
    fs.writeFileSync(file, 'select 1; -- dropped ü\n');
    expect(await app.shownEditorTexts()).not.toContain('select 1; -- dropped ü');
    await host.run(`
      window.__drops = [];
      for (const name of ['window:drag-enter', 'window:drag-drop'])
        await window.__ZORVA__.event.listen(name, (e) => window.__drops.push({ event: e.event, paths: e.payload.paths }));
      return null;`);
    const source = spawn(path.join(binDir, '..', 'test-helpers', 'zorva_drag_source'), [file], { stdio: 'ignore' });
    const xdo = (...args: string[]) => execFileSync('xdotool', args, { encoding: 'utf8' });
    try {
      await host.waitUntil('the drag source', 'true'); // keeps the session alive while the helper starts
      const deadline = Date.now() + 10_000;
      while (Date.now() < deadline) {
        try {
          if (xdo('search', '--onlyvisible', '--name', 'zorva drag source').trim()) break;
        } catch {
          /* not mapped yet */
        }
        await new Promise((r) => setTimeout(r, 100));
      }
      xdo('mousemove', '60', '40');
      xdo('mousedown', '1');
      for (const [x, y] of [
        [90, 60],
        [200, 120],
        [500, 300],
        [800, 480],
        [900, 500],
      ]) {
        xdo('mousemove', String(x), String(y));
        await new Promise((r) => setTimeout(r, 150));
      }
      xdo('mouseup', '1');
      await host.waitUntil('the drop event', `window.__drops.some((d) => d.event === 'window:drag-drop')`);
      const drops = await host.run<{ event: string; paths: string[] }[]>('return window.__drops;');
      expect(drops.find((d) => d.event === 'window:drag-drop')?.paths).toEqual([file]);
      await app.waitForShownEditorText('the query tab of the dropped script', 'select 1; -- dropped ü');
    } finally {
      source.kill('SIGTERM');
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a reply that arrives after a reload does not hang the new page', async () => {
    // The update check runs on a worker and (in this test run) answers 1.5 s later; the page reloads at once.
    await host.run(
      `window.__e2eOldPage = true; window.__ZORVA_INTERNALS__.invoke('check_for_update').catch(() => {}); setTimeout(() => location.reload(), 50); return null;`,
    );
    await host.waitUntil(
      'the reloaded page',
      `!window.__e2eOldPage && document.querySelector(${JSON.stringify(hostSelectors.mountedRoot)})`,
    );
    await new Promise((r) => setTimeout(r, 2000)); // the stale answer is due now
    expect(await host.run(invoke('plugin:app|version'))).toBe('1.0.7');
    await expect(host.run(invoke('check_for_update'))).rejects.toThrow('Updates are off in automation mode');
  });
});
