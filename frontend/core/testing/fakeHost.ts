// A fake desktop host for unit tests: installs the page globals the host's injected script provides,
// records every command and lets a test answer commands and send host events.
// Usage: const host = installFakeHost({ get_credential_secure: () => 'pw' }); ...; host.uninstall();

export type FakeHandler = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  /** Every command in call order (host's own plug-in commands included). */
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Commands other than the shell's "plugin:" ones. */
  commands(): { cmd: string; args: Record<string, unknown> }[];
  handle(cmd: string, handler: FakeHandler): void;
  /** Delivers a host event to the page's listeners of that event. */
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  uninstall(): void;
}

type Listener = (e: unknown) => void;

/**
 * Handlers answer with a value, or throw a string to fail with that error text (as the host does).
 * Unknown commands fail with "Unknown command: <cmd>".
 */
export function installFakeHost(handlers: Record<string, FakeHandler> = {}, label = 'main'): FakeHost {
  const table: Record<string, FakeHandler> = { ...handlers };
  const calls: FakeHost['calls'] = [];
  const listeners: Record<string, Record<string, Listener>> = {};
  let nextListener = 1;
  let nextEvent = 1;
  const w = window as unknown as Record<string, unknown>;

  const builtIn: Record<string, FakeHandler> = {
    'plugin:event|listen': () => nextListener++,
    'plugin:event|unlisten': () => null,
    'plugin:event|emit': () => null,
    'plugin:app|version': () => '1.0.7',
    'plugin:app|name': () => 'ZorvaSQL Studio',
  };

  const internals = {
    metadata: { currentWindow: { label } },
    listeners,
    invoke(cmd: string, args: Record<string, unknown> = {}) {
      calls.push({ cmd, args: structuredClone(args) });
      const handler = table[cmd] ?? builtIn[cmd];
      return new Promise((resolve, reject) => {
        if (!handler) {
          reject(`Unknown command: ${cmd}`);
          return;
        }
        try {
          const result = handler(args);
          Promise.resolve(result).then((v) => resolve(v === undefined ? null : v), reject);
        } catch (err) {
          reject(err);
        }
      });
    },
    dispatch(message: { event: string; id: number; payload: unknown; windowLabel: string }) {
      for (const cb of Object.values(listeners[message.event] ?? {})) cb(message);
    },
  };

  w.__ZORVA_HOST__ = true;
  w.__ZORVA_INTERNALS__ = internals;

  return {
    calls,
    commands: () => calls.filter((c) => !c.cmd.startsWith('plugin:')),
    handle(cmd, handler) {
      table[cmd] = handler;
    },
    emit(event, payload = null) {
      internals.dispatch({ event, id: nextEvent++, payload, windowLabel: label });
    },
    listenerCount: (event) => Object.keys(listeners[event] ?? {}).length,
    uninstall() {
      delete w.__ZORVA_HOST__;
      delete w.__ZORVA_INTERNALS__;
      delete w.__ZORVA__;
      delete w.__ZORVA_IPC__;
    },
  };
}
