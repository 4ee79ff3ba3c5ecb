import type { Page } from 'playwright-core';

/** How the fake host answers one command: a result, or a failure with the host's error text. */
export type FakeAnswer = { result: unknown } | { error: string };

/**
 * Installs a fake desktop host in the page before any of its scripts run: the page globals of the
 * host's injected script (__ZORVA_HOST__, __ZORVA_INTERNALS__ with invoke/dispatch/listeners,
 * __ZORVA__, __ZORVA_IPC__). Every command is recorded in window.__fakeHostCalls; unknown commands
 * fail with "Unknown command: <cmd>". Answers survive reloads (they are part of the init script).
 */
export async function installFakeHost(
  page: Page,
  answers: Record<string, FakeAnswer> = {},
  label = 'main',
): Promise<void> {
  await page.addInitScript(
    ({ answers, label }) => {
      const w = window as unknown as Record<string, unknown>;
      const calls: { cmd: string; args: unknown }[] = [];
      const listeners: Record<string, Record<string, (e: unknown) => void>> = {};
      let nextListener = 1;
      const builtIn: Record<string, () => unknown> = {
        'plugin:event|listen': () => nextListener++,
        'plugin:event|unlisten': () => null,
        'plugin:event|emit': () => null,
        'plugin:app|version': () => '1.0.7',
        'plugin:app|name': () => 'ZorvaSQL Studio',
      };
      const internals = {
        metadata: { currentWindow: { label } },
        listeners,
        invoke(cmd: string, args: unknown = {}) {
          calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
          const answer = (answers as Record<string, { result?: unknown; error?: string }>)[cmd];
          if (answer && 'error' in answer) return Promise.reject(answer.error);
          if (answer) return Promise.resolve(answer.result ?? null);
          if (builtIn[cmd]) return Promise.resolve(builtIn[cmd]());
          return Promise.reject(`Unknown command: ${cmd}`);
        },
        dispatch(message: { event: string }) {
          for (const cb of Object.values(listeners[message.event] ?? {})) cb(message);
        },
      };
      w.__fakeHostCalls = calls;
      w.__ZORVA_HOST__ = true;
      w.__ZORVA_INTERNALS__ = internals;
      w.__ZORVA__ = {};
      w.__ZORVA_IPC__ = () => {};
    },
    { answers, label },
  );
}

/** Commands the page sent to the fake host (its own "plugin:" commands left out). */
export async function hostCalls(page: Page): Promise<{ cmd: string; args: unknown }[]> {
  return page.evaluate(() =>
    ((window as unknown as { __fakeHostCalls: { cmd: string; args: unknown }[] }).__fakeHostCalls ?? []).filter(
      (c) => !c.cmd.startsWith('plugin:'),
    ),
  );
}

/** Sends a host event to the page, as the host does. */
export async function emitHostEvent(page: Page, event: string, payload: unknown = null): Promise<void> {
  await page.evaluate(
    ({ event, payload }) => {
      const internals = (window as unknown as { __ZORVA_INTERNALS__: { dispatch(m: unknown): void } })
        .__ZORVA_INTERNALS__;
      internals.dispatch({ event, id: Date.now(), payload, windowLabel: 'main' });
    },
    { event, payload },
  );
}
