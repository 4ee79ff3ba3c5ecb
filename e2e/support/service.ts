import { spawn, type ChildProcess } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { binDir } from './paths';
import { trustTestSshd } from './pages/ssh';

/** The fixed address the packaged page calls. */
export const SERVICE_PORT = 39808;

/**
 * The service token of this test run. Every service started here reads it from its token file, and
 * every page of launchChromium() gets it in its host globals, as the desktop host hands it over.
 */
export const SERVICE_TOKEN = crypto.randomBytes(32).toString('hex');

/** Headers of a call from a test to the service: the JSON content type and the token. */
export function serviceHeaders(extra: Record<string, string> = {}): Record<string, string> {
  return { 'Content-Type': 'application/json', Authorization: `Bearer ${SERVICE_TOKEN}`, ...extra };
}

/** Writes the run's token (or `token`) to a fresh owner-only file; returns its path. */
export function writeTokenFile(token: string = SERVICE_TOKEN): string {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-token-')), 'service.token');
  fs.writeFileSync(file, `${token}\n`, { mode: 0o600 });
  return file;
}

export interface RunningService {
  port: number;
  dataDir: string;
  baseUrl: string;
  /** The file the service read its token from. */
  tokenFile: string;
  process: ChildProcess;
  /** A call to `baseUrl + path` carrying the token (and the JSON content type unless given). */
  fetch(path: string, init?: RequestInit): Promise<Response>;
  output(): string;
  stop(): Promise<void>;
}

export interface ServiceOptions {
  port?: number;
  /** Reuse a data folder (to test what survives a restart); a fresh temporary one otherwise. */
  dataDir?: string;
  /** Extra page origins the service accepts (the test's static server). */
  allowedOrigins?: string[];
  env?: Record<string, string>;
  /** Start with the test sshd's host key not yet accepted (a first contact); accepted by default. */
  sshdUnknown?: boolean;
}

function canConnect(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

/** Starts the real service binary and waits until it accepts connections. */
export async function startService(options: ServiceOptions = {}): Promise<RunningService> {
  const port = options.port ?? SERVICE_PORT;
  if (await canConnect(port)) throw new Error(`port ${port} is already taken; stop whatever listens there`);
  const dataDir = options.dataDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-service-'));
  if (!options.sshdUnknown && !options.dataDir) trustTestSshd(dataDir);
  const binary = path.join(binDir, 'zorvasql-backend');
  const tokenFile = writeTokenFile();
  let log = '';
  const child = spawn(binary, [], {
    cwd: binDir,
    env: {
      ...process.env,
      PORT: String(port),
      ZORVA_DATA_DIR: dataDir,
      ZORVA_ALLOWED_ORIGINS: (options.allowedOrigins ?? []).join(','),
      ZORVA_TOKEN_FILE: tokenFile,
      ...options.env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout?.on('data', (d) => {
    log += d;
  });
  child.stderr?.on('data', (d) => {
    log += d;
  });
  const deadline = Date.now() + 15_000;
  while (!(await canConnect(port))) {
    if (child.exitCode !== null) throw new Error(`service exited with ${child.exitCode}:\n${log}`);
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`service did not listen on ${port}:\n${log}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  // Another service that took the port between the check above and this one's start answers too, but
  // not to this run's token: say so rather than hand out a service that refuses every call.
  const probe = await fetch(`http://127.0.0.1:${port}/api/connections`, { headers: serviceHeaders() })
    .then(async (reply) => (await reply.arrayBuffer(), reply.status))
    .catch(() => 0);
  if (probe === 0 || probe === 401 || child.exitCode !== null) {
    child.kill('SIGKILL');
    throw new Error(`port ${port} is answered by another service, not the one started here:\n${log}`);
  }
  return {
    port,
    dataDir,
    baseUrl: `http://127.0.0.1:${port}/api`,
    tokenFile,
    process: child,
    fetch: (pathName, init = {}) =>
      fetch(`http://127.0.0.1:${port}/api${pathName}`, {
        ...init,
        headers: serviceHeaders((init.headers ?? {}) as Record<string, string>),
      }),
    output: () => log,
    stop: async () => {
      // Stopped already (exited, or ended by a signal): nothing to wait for.
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

/**
 * One JSON call to the service's API, as the page makes it: POST with a body, GET without, unless a
 * method is given. Every spec calls the service through this.
 */
export async function callService<T = Record<string, unknown>>(
  service: RunningService,
  route: string,
  body?: unknown,
  method: string = body === undefined ? 'GET' : 'POST',
): Promise<T> {
  const init: RequestInit = { method };
  if (body !== undefined) init.body = JSON.stringify(body);
  const reply = await service.fetch(route, init);
  return (await reply.json()) as T;
}

/** A GET whose reply is plain text (downloads). */
export async function callServiceText(service: RunningService, route: string): Promise<string> {
  return (await service.fetch(route)).text();
}
