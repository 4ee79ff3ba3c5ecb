// The real host program on the service's own port (this suite holds the e2e lock): the launcher's console
// lines exactly as users see them when a service already answers there, and when something else does.
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import { binDir } from '../support/paths';
import { SERVICE_PORT, SERVICE_TOKEN, startService, writeTokenFile, type RunningService } from '../support/service';

function canConnect(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port });
    s.once('connect', () => {
      s.destroy();
      resolve(true);
    });
    s.once('error', () => resolve(false));
  });
}

async function until(what: string, fn: () => boolean | Promise<boolean>, ms = 20_000): Promise<void> {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await fn()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

interface Host {
  child: ChildProcess;
  out: () => string;
  err: () => string;
  exited: Promise<number | null>;
}

function startHost(tmp: string, extraEnv: Record<string, string> = {}): Host {
  let out = '';
  let err = '';
  const env: Record<string, string | undefined> = {
    ...process.env,
    ZORVA_APP_ID: `com.zorva.sqlstudio.e2e${process.pid}`,
    ZORVA_DATA_DIR: path.join(tmp, 'service-data'),
    XDG_CONFIG_HOME: path.join(tmp, 'config'),
    ...extraEnv,
  };
  delete env.ZORVA_SERVICE_PORT; // the production port
  const child = spawn(path.join(binDir, 'zorvasql-studio'), [], { cwd: tmp, env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout!.on('data', (d) => (out += d));
  child.stderr!.on('data', (d) => (err += d));
  const exited = new Promise<number | null>((resolve) => child.once('exit', (code) => resolve(code)));
  return { child, out: () => out, err: () => err, exited };
}

describe('host launcher on the service port', () => {
  let listener: net.Server | undefined;
  let running: RunningService | undefined;
  let host: Host | undefined;
  let tmp = '';

  afterEach(async () => {
    if (host && host.child.exitCode === null) {
      host.child.kill('SIGKILL');
      await host.exited;
    }
    await new Promise<void>((resolve) => (listener ? listener.close(() => resolve()) : resolve()));
    listener = undefined;
    await running?.stop();
    running = undefined;
    if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
  });

  // A service that was running before the host started is never stopped by it.
  test('a service already answering on 39808 is used when it proves the token, and left running at quit', async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-host-e2e-'));
    expect(await canConnect(SERVICE_PORT)).toBe(false);
    running = await startService();
    host = startHost(tmp, { ZORVA_TOKEN_FILE: running.tokenFile });
    await until('the first line', () => host!.out().includes('\n'));
    expect(host.out()).toBe('[ZorvaSQL] Backend is already running on http://127.0.0.1:39808.\n');
    expect((await running.fetch('/connections')).status).toBe(200);
    host.child.kill('SIGTERM');
    expect(await host.exited).toBe(0);
    expect(host.out()).toBe('[ZorvaSQL] Backend is already running on http://127.0.0.1:39808.\n');
    expect((await running.fetch('/connections')).status).toBe(200);
  });

  test('anything else on 39808 is named on the console and sent nothing', async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-host-e2e-'));
    expect(await canConnect(SERVICE_PORT)).toBe(false);
    const received: string[] = [];
    listener = net.createServer((c) => {
      c.on('data', (d) => received.push(d.toString('latin1')));
      setTimeout(() => c.end('HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}'), 200);
    });
    await new Promise<void>((resolve) => listener!.listen(SERVICE_PORT, '127.0.0.1', () => resolve()));
    // The host has a token to ask about; the listener, which does not know it, is asked to prove it.
    host = startHost(tmp, { ZORVA_TOKEN_FILE: writeTokenFile() });
    await until('the console line', () => host!.err().includes('\n'));
    expect(host.err()).toContain(
      '[ZorvaSQL] A program on http://127.0.0.1:39808 did not prove it is the ZorvaSQL service; nothing is sent to it.\n',
    );
    expect(host.out()).toBe('');
    await new Promise((r) => setTimeout(r, 1500)); // the page is up and would be calling by now
    host.child.kill('SIGTERM');
    expect(await host.exited).toBe(0);
    const all = received.join('');
    expect(all).toMatch(/^GET \/api\/auth\/proof\?challenge=[0-9a-f]{64} HTTP\/1\.1\r\n/);
    expect(all.match(/GET /g)).toHaveLength(1);
    expect(all).not.toMatch(/Authorization|token=/i);
    expect(all).not.toContain(SERVICE_TOKEN);
  });
});
