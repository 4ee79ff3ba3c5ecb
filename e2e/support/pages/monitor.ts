// The server monitor and the health advisor as a user reaches them: a workspace opened on a saved
// connection (with the security PIN on when asked), the Tools menu, killing a listed process through
// the confirmation and the PIN, and optimizing a table the advisor lists.
import { expect } from 'vitest';
import type { Browser, Locator, Page } from 'playwright-core';
import { spawn } from 'node:child_process';
import { openApp } from './app';
import { openTool } from './menus';
import { authorize } from './pin';
import { connectionNode, expandConnection } from './tree';

/**
 * A new page on the front end with the saved connection `conn` opened (which makes it the active one
 * the tools work on); with `pin`, the security PIN is on and is that PIN.
 */
export async function openWorkspace(browser: Browser, url: string, conn: string, pin?: string): Promise<Page> {
  const { page } = await openApp(browser, url, { viewport: { width: 1500, height: 900 }, pin });
  await expandConnection(page, conn);
  await connectionNode(page, conn).getByTestId('tree-database').first().waitFor();
  return page;
}

/**
 * Runs `body` while a client of the engine, started as its own process, sleeps in a statement; `ended`
 * resolves with the client's exit code. The client is ended afterwards when it still runs.
 */
export async function withSleeper(
  command: string,
  args: string[],
  env: NodeJS.ProcessEnv | undefined,
  body: (ended: Promise<number | null>) => Promise<void>,
): Promise<void> {
  const sleeper = spawn(command, args, { stdio: 'ignore', env });
  const ended = new Promise<number | null>((resolve) => sleeper.once('exit', (code) => resolve(code)));
  try {
    await body(ended);
  } finally {
    if (sleeper.exitCode === null) sleeper.kill();
  }
}

/** A process row of the Server Monitor, with the monitor it sits in and the process id it shows. */
export interface ListedProcess {
  monitor: Locator;
  row: Locator;
  id: number;
}

/**
 * Opens the Server Monitor and waits for the process row whose text holds `marker` to show as running a
 * query.
 */
export async function findProcess(page: Page, marker: string): Promise<ListedProcess> {
  await openTool(page, 'Server Monitor');
  const monitor = page.getByTestId('server-monitor');
  const row = monitor.getByTestId('process-row').filter({ hasText: marker });
  await row.waitFor({ timeout: 15_000 });
  const id = Number(await row.getAttribute('data-process-id'));
  await expect.poll(() => row.getByText('Query', { exact: true }).count()).toBe(1);
  return { monitor, row, id };
}

/**
 * Kills the listed process through the confirmation and the PIN, waits for its row to go and for the
 * server to list it no more (`countOnServer` reads how many sessions the server has with that id), and
 * checks the sleeping client saw its session end (a failing exit); closes the page.
 */
export async function killProcess(
  page: Page,
  { monitor, row, id }: ListedProcess,
  pin: string,
  countOnServer: (id: number) => string,
  ended: Promise<number | null>,
): Promise<void> {
  await row.click();
  await monitor.getByRole('button', { name: `Kill Process (#${id})` }).click();
  const confirm = page.getByRole('dialog', { name: 'Terminate Process' });
  await confirm.getByText(`Process ID: #${id}`).waitFor();
  await confirm.getByRole('button', { name: 'Kill Process', exact: true }).click();
  await authorize(page, pin);
  await page.getByText(`Process #${id} terminated successfully`).waitFor();
  await row.waitFor({ state: 'detached' });
  await expect.poll(() => countOnServer(id)).toBe('0');
  expect(await ended).not.toBe(0);
  await page.close();
}

/** Opens the Health Advisor and waits for the fragmentation row of `table`; the advisor and the row. */
export async function findFragmentedTable(page: Page, table: string) {
  await openTool(page, 'Health Advisor');
  const advisor = page.getByTestId('health-advisor');
  const row = advisor.getByTestId('fragmentation-row').filter({ hasText: table });
  await row.waitFor({ timeout: 15_000 });
  return { advisor, row };
}

/** Optimizes the table of an advisor row and waits for the row to go (within `timeout` when given). */
export async function optimizeTable(page: Page, row: Locator, table: string, timeout?: number): Promise<void> {
  await row.getByRole('button', { name: 'Optimize' }).click();
  await page.getByText(`Table ${table} optimized successfully`).waitFor();
  await row.waitFor({ state: 'detached', timeout });
}

/** The Server Monitor's list of processes, a grid that takes the keys. */
export const processGrid = (monitor: Locator): Locator => monitor.getByRole('grid', { name: 'Server processes' });

/** Whether the process list has the focus. */
export const gridHasFocus = (grid: Locator): Promise<boolean> => grid.evaluate((el) => el === document.activeElement);

/** The details dialog of a process. */
export const processDetails = (page: Page, id: number): Locator =>
  page.getByRole('dialog', { name: `Process Details #${id}`, exact: true });

/** The cell the list's active descendant points at: its tag, its sort state (headings) and its text. */
export const pointedCell = (grid: Locator): Promise<{ tag: string; sort: string; text: string }> =>
  grid.evaluate((el) => {
    const at = document.getElementById(el.getAttribute('aria-activedescendant') ?? '');
    return { tag: at?.tagName ?? '', sort: at?.getAttribute('aria-sort') ?? '', text: at?.textContent ?? '' };
  });

/** The process ids of the active row and of the first row in the list's order. */
export const activeAndFirstRow = (grid: Locator): Promise<{ active?: string; first?: string }> =>
  grid.evaluate((el) => ({
    active: document.getElementById(el.getAttribute('aria-activedescendant') ?? '')?.closest('tr')?.dataset.processId,
    first: el.querySelector<HTMLElement>('tbody tr')?.dataset.processId,
  }));

/** The user column of the listed processes, in the list's order, lower-cased as the monitor compares it. */
export const listedUsers = async (monitor: Locator): Promise<string[]> =>
  monitor
    .getByTestId('process-row')
    .evaluateAll((rows) => rows.map((r) => (r.children[1]?.textContent ?? '').toLowerCase()));

/** Waits until the monitor or the advisor shows `text` (the whole of an element's text) or a match of it. */
export const waitForShown = (scope: Locator, text: string | RegExp): Promise<void> =>
  scope
    .getByText(text, { exact: typeof text === 'string' })
    .first()
    .waitFor();
