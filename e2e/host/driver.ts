// Drives the real host program through WebKitWebDriver (W3C WebDriver over loopback HTTP).
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { binDir } from '../support/paths';

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const port = (s.address() as net.AddressInfo).port;
      s.close(() => resolve(port));
    });
  });
}

/** A loopback listener standing in for a service that is already running. */
export async function holdPort(): Promise<{ port: number; close(): Promise<void> }> {
  const server = net.createServer((c) => c.destroy());
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', () => resolve()));
  const port = (server.address() as net.AddressInfo).port;
  return { port, close: () => new Promise<void>((resolve) => server.close(() => resolve())) };
}

async function waitFor<T>(what: string, fn: () => Promise<T | undefined>, ms = 15_000): Promise<T> {
  const deadline = Date.now() + ms;
  let last: unknown;
  while (Date.now() < deadline) {
    try {
      const v = await fn();
      if (v !== undefined) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
}

/** Every process below `root` (children, their children, …), read from /proc. */
function descendants(root: number): number[] {
  const parentOf = new Map<number, number>();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // The command name may hold spaces and brackets: the fields after its closing bracket are fixed.
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      parentOf.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // The process ended while the table was read.
    }
  }
  const found: number[] = [];
  const queue = [root];
  while (queue.length > 0) {
    const parent = queue.shift()!;
    for (const [pid, ppid] of parentOf) {
      if (ppid === parent) {
        found.push(pid);
        queue.push(pid);
      }
    }
  }
  return found;
}

/**
 * Ends the driver and the host it started. The driver does not always end its browser when it is stopped
 * (a session that failed to start, a driver stopped before the session was deleted), and a host left
 * behind keeps its window and its service: whatever runs below the driver is ended with it.
 */
function stopDriver(driver: ChildProcess): void {
  const below = driver.pid === undefined ? [] : descendants(driver.pid);
  driver.kill('SIGTERM');
  for (const pid of below) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // Already gone.
    }
  }
}

export interface HostSession {
  /** Runs `body` in the page; it may await and its return value comes back. */
  run<T = unknown>(body: string, ...args: unknown[]): Promise<T>;
  waitUntil(what: string, expression: string): Promise<void>;
  /** Presses the keys together (WebDriver key values, e.g. "\uE009" for Control), then releases them. */
  keys(chord: string[]): Promise<void>;
  close(): Promise<void>;
}

export async function startHost(env: Record<string, string>): Promise<HostSession> {
  const port = await freePort();
  const driver: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method: string, url: string, body?: unknown) => {
    const res = await fetch(base + url, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await res.json()) as { value: unknown };
    if (!res.ok) throw new Error(`${method} ${url}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  try {
    await waitFor('the driver', async () => ((await fetch(`${base}/status`)).ok ? true : undefined));
    const created = (await call('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          browserName: 'zorvasql-studio',
          'webkitgtk:browserOptions': { binary: path.join(binDir, 'zorvasql-studio'), args: ['--automation'] },
        },
      },
    })) as { sessionId: string };
    const sid = created.sessionId;
    const run = async <T>(body: string, ...args: unknown[]): Promise<T> => {
      const script = `const done = arguments[arguments.length - 1];
        (async (...a) => { ${body} })(...Array.from(arguments).slice(0, -1))
          .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ error: String(e && e.message !== undefined ? e.message : e) }));`;
      const out = (await call('POST', `/session/${sid}/execute/async`, { script, args })) as { ok?: T; error?: string };
      if (out.error !== undefined) throw new Error(out.error);
      return out.ok as T;
    };
    await call('POST', `/session/${sid}/timeouts`, { script: 20_000 });
    return {
      run,
      async waitUntil(what, expression) {
        await waitFor(what, async () => ((await run<boolean>(`return !!(${expression});`)) ? true : undefined));
      },
      async keys(chord) {
        const down = chord.map((value) => ({ type: 'keyDown', value }));
        const up = [...chord].reverse().map((value) => ({ type: 'keyUp', value }));
        await call('POST', `/session/${sid}/actions`, {
          actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }],
        });
        await call('DELETE', `/session/${sid}/actions`);
      },
      async close() {
        await call('DELETE', `/session/${sid}`).catch(() => undefined);
        stopDriver(driver);
      },
    };
  } catch (e) {
    stopDriver(driver);
    throw e;
  }
}
