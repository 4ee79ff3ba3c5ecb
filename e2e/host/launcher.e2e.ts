// The real host program on the service's own port (this suite holds the e2e lock): the launcher's console
// lines exactly as users see them when a service already answers there.
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import { binDir } from '../support/paths';
import { SERVICE_PORT } from '../support/service';

function canConnect(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port });
    s.once('connect', () => { s.destroy(); resolve(true); });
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

interface Host { child: ChildProcess; out: () => string; err: () => string; exited: Promise<number | null> }

function startHost(tmp: string): Host {
  let out = '';
  let err = '';
  const env: Record<string, string | undefined> = {
    ...process.env,
    ZORVA_APP_ID: `com.zorva.sqlstudio.e2e${process.pid}`,
    ZORVA_DATA_DIR: path.join(tmp, 'service-data'),
    XDG_CONFIG_HOME: path.join(tmp, 'config'),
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
  let host: Host | undefined;
  let tmp = '';

  afterEach(async () => {
    if (host && host.child.exitCode === null) { host.child.kill('SIGKILL'); await host.exited; }
    await new Promise<void>((resolve) => (listener ? listener.close(() => resolve()) : resolve()));
    if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
  });

  test('a service already answering on 39808 is used and left running', async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-host-e2e-'));
    expect(await canConnect(SERVICE_PORT)).toBe(false);
    listener = net.createServer((c) => c.destroy());
    await new Promise<void>((resolve) => listener!.listen(SERVICE_PORT, '127.0.0.1', () => resolve()));
    host = startHost(tmp);
    await until('the first line', () => host!.out().includes('\n'));
    expect(host.out()).toBe('[ZorvaSQL] Backend is already running on http://127.0.0.1:39808.\n');
    host.child.kill('SIGTERM');
    expect(await host.exited).toBe(0);
    expect(host.out()).not.toContain('Stopping');
    expect(await canConnect(SERVICE_PORT)).toBe(true);
  });
});
