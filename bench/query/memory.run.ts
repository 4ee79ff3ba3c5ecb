// The page's memory while a query tab holds a 100,000-row result (10 columns), in Debian's Chromium against
// the built front end and the real service on a SQLite file: the JS heap plus array buffers (CDP
// `Runtime.getHeapUsage`, after a full collection through `HeapProfiler.collectGarbage`) before the run,
// right after the result is drawn, once idle time has built the grid's search and sort caches, and after the
// tab is closed; against the size of the reply the service sent. Checks the result's first and last rows were
// drawn. A second measure closes the tab right after its result is drawn and reads what is left over.
// ZORVA_BENCH_BASELINE_DIST=path/to/dist measures an earlier build in the same run (rounds alternate);
// BENCH_ROUNDS sets the rounds (median reported).
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, BrowserContext, CDPSession, Page } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from '../../e2e/support/browser';
import { serveDist, type StaticServer } from '../../e2e/support/static-server';
import { startService, type RunningService } from '../../e2e/support/service';

const ROUNDS = Number(process.env.BENCH_ROUNDS) || 3;
const BIG = 100_000;
const baselineDir = process.env.ZORVA_BENCH_BASELINE_DIST;

let browser: Browser;
let sites: { label: string; site: StaticServer }[] = [];
let service: RunningService;
let tmp: string;
let profile: unknown;

beforeAll(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-query-memory-'));
  const db = path.join(tmp, 'bench.db');
  execFileSync('sqlite3', [
    db,
    `CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, email TEXT, city TEXT, score REAL, created_at TEXT, note TEXT, flag INTEGER, code TEXT, qty INTEGER);` +
      `WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ${BIG}) ` +
      `INSERT INTO big SELECT i, 'name' || i, 'user' || i || '@example.test', 'city' || (i % 97), (i * 7919) % 1000 / 10.0, ` +
      `'2024-01-' || printf('%02d', i % 28 + 1) || ' 10:00:00', CASE WHEN i % 5 = 0 THEN NULL ELSE 'note ' || (i % 1234) END, i % 2, hex(i), i % 50 FROM s;`,
  ]);
  sites = [{ label: 'this build', site: await serveDist() }];
  if (baselineDir) sites.push({ label: 'baseline', site: await serveDist(path.resolve(baselineDir)) });
  service = await startService({ allowedOrigins: sites.map((s) => s.site.url.replace(/\/$/, '')) });
  await service.fetch(`/connections`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'Bench', type: 'sqlite', filePath: db, database: db }),
  });
  const listed = (await (await service.fetch('/connections')).json()) as { name: string }[];
  profile = listed.find((c) => c.name === 'Bench');
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  for (const { site } of sites) await site.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

/** JS heap in use plus array buffers' backing stores, MB, after a full collection. */
async function memoryMb(cdp: CDPSession): Promise<{ heap: number; buffers: number; sum: number }> {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const u = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number; backingStorageSize?: number };
  const mb = (x: number) => Math.round((x / 1024 / 1024) * 10) / 10;
  const buffers = u.backingStorageSize ?? 0;
  return { heap: mb(u.usedSize), buffers: mb(buffers), sum: mb(u.usedSize + buffers) };
}

/**
 * The reply Worker's JS heap plus array buffers, MB, after a full collection in it (0 when the page has no
 * Worker): reached through the page's CDP session as an attached target.
 */
async function workerMb(cdp: CDPSession): Promise<number> {
  const sessions: string[] = [];
  const onAttach = (e: { sessionId: string; targetInfo: { type: string } }) => {
    if (e.targetInfo.type === 'worker') sessions.push(e.sessionId);
  };
  cdp.on('Target.attachedToTarget', onAttach);
  await cdp.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: false });
  await new Promise((r) => setTimeout(r, 200));
  cdp.off('Target.attachedToTarget', onAttach);
  let total = 0;
  for (const sessionId of sessions) {
    let next = 1;
    const call = (method: string) =>
      new Promise<Record<string, unknown>>((resolve) => {
        const id = next++;
        const onMessage = (e: { sessionId: string; message: string }) => {
          const m = JSON.parse(e.message) as { id?: number; result?: Record<string, unknown> };
          if (e.sessionId !== sessionId || m.id !== id) return;
          cdp.off('Target.receivedMessageFromTarget', onMessage);
          resolve(m.result ?? {});
        };
        cdp.on('Target.receivedMessageFromTarget', onMessage);
        void cdp.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id, method }) });
      });
    await call('HeapProfiler.collectGarbage');
    const u = (await call('Runtime.getHeapUsage')) as { usedSize?: number; backingStorageSize?: number };
    total += (u.usedSize ?? 0) + (u.backingStorageSize ?? 0);
  }
  await cdp.send('Target.setAutoAttach', { autoAttach: false, waitForDebuggerOnStart: false, flatten: false });
  return Math.round((total / 1024 / 1024) * 10) / 10;
}

const idle = (page: Page, ms: number) =>
  page.evaluate(
    (ms) =>
      new Promise((resolve) => {
        const end = performance.now() + ms;
        const wait = () => (performance.now() >= end ? resolve(null) : requestIdleCallback(wait, { timeout: 100 }));
        wait();
      }),
    ms,
  );

/** The id first in order of email (code-unit order, as the grid sorts text). */
const firstByEmail = Array.from({ length: BIG }, (_, k) => k + 1).sort((a, b) => {
  const x = `user${a}@example.test`;
  const y = `user${b}@example.test`;
  return x < y ? -1 : x > y ? 1 : a - b;
})[0];
const drawnIds = `[...document.querySelectorAll('[data-testid=results-grid] tbody tr[data-row-position]')].map((tr) => tr.children[1].textContent)`;
const showing = `document.querySelector('[data-testid=grid-showing]')?.textContent ?? ''`;

/** A page with one query tab holding `sql`, on the bench connection's `main` database. */
async function openQueryTab(context: BrowserContext, site: StaticServer, sql: string) {
  const page = await context.newPage();
  await page.addInitScript(() => localStorage.setItem('zorva_onboarding_seen', '1'));
  const cdp = await context.newCDPSession(page);
  await page.goto(`${site.url}?sql=${encodeURIComponent(encodeURIComponent(sql))}&db=main`);
  const editor = page.getByTestId('query-editor').last();
  await editor.waitFor();
  await editor.getByLabel('Connection').selectOption({ label: 'Bench' });
  await editor.getByLabel('Database').locator('option', { hasText: 'main' }).first().waitFor({ state: 'attached' });
  await editor.getByLabel('Database').selectOption('main');
  return { page, cdp };
}

async function measure(site: StaticServer) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  try {
    const { page, cdp } = await openQueryTab(context, site, 'SELECT * FROM big');
    await idle(page, 1500);
    const before = await memoryMb(cdp);
    const beforeWorker = await workerMb(cdp);
    await page.getByTestId('run-button').click();
    await page.waitForFunction(`(${showing}).includes('of ${BIG} rows')`, undefined, { timeout: 120_000 });
    const ids = (await page.evaluate(drawnIds)) as string[];
    expect(ids.slice(0, 3)).toEqual(['1', '2', '3']);
    const landed = await memoryMb(cdp);
    // Idle time builds the grid's search texts and sort ranks; what is held after that is what stays.
    await idle(page, 6000);
    const settled = await memoryMb(cdp);
    const settledWorker = await workerMb(cdp);
    // The last row, drawn on the last page.
    await page.getByTitle('Last Page').click();
    await page.waitForFunction(`document.querySelector('[data-testid=grid-page]').textContent.startsWith('2000 /')`);
    await page.evaluate(`document.querySelector('[data-testid=results-grid] .overflow-auto').scrollTop = 1e9`);
    await page.waitForFunction(`(${drawnIds}).includes('${BIG}')`);
    // A search, a sort and a second run, as a user works with a result before closing its tab.
    await page.getByTitle('First Page').click();
    const search = page.getByTestId('results-grid').getByPlaceholder('Search in results...');
    await search.fill('name99');
    await page.waitForFunction(`(${showing}).includes('of 1111 rows')`);
    await search.fill('');
    await page.waitForFunction(`(${showing}).includes('of ${BIG} rows')`);
    await page.locator('[title="Sort by email"]').click();
    await page.waitForFunction(`(${drawnIds})[0] === '${firstByEmail}'`);
    await page.getByTestId('run-button').click();
    await page.waitForFunction(`(${drawnIds})[1] === '2' && (${showing}).includes('of ${BIG} rows')`, undefined, {
      timeout: 120_000,
    });
    const rerun = await memoryMb(cdp);
    // The tab's close mark (hidden from the accessibility tree: the keyboard closes a tab with Delete).
    await page.locator('[role=tab] [aria-label^="Close "]').last().click();
    await page.waitForFunction(`!document.querySelector('[data-testid=results-grid]')`);
    await idle(page, 1500);
    const closed = await memoryMb(cdp);
    const closedWorker = await workerMb(cdp);
    return { before, landed, settled, rerun, closed, beforeWorker, settledWorker, closedWorker };
  } finally {
    await context.close();
  }
}

/**
 * A tab closed right after its result is drawn (no search, sort or idle time first): the page's memory
 * before the run, with the result, and after the close.
 */
async function measureCloseAfterRun(site: StaticServer) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  try {
    const { page, cdp } = await openQueryTab(context, site, `SELECT * FROM big LIMIT ${BIG}`);
    await idle(page, 1500);
    const before = await memoryMb(cdp);
    await page.getByTestId('run-button').click();
    await page.waitForFunction(`(${showing}).includes('of ${BIG} rows')`, undefined, { timeout: 120_000 });
    const firstRow = (await page.evaluate(
      `[...document.querySelector('[data-testid=results-grid] tbody tr[data-row-position]').children].slice(1, 4).map((td) => td.textContent)`,
    )) as string[];
    expect(firstRow).toEqual(['1', 'name1', 'user1@example.test']);
    const drawn = await memoryMb(cdp);
    await page.locator('[role=tab] [aria-label^="Close "]').last().click();
    await page.waitForFunction(`!document.querySelector('[data-testid=results-grid]')`);
    const closed = await memoryMb(cdp);
    return { before, drawn, closed };
  } finally {
    await context.close();
  }
}

test('page memory with a 100,000-row result, and after its tab is closed', async () => {
  const reply = await service.fetch('/query', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ connection: profile, database: 'main', sql: 'SELECT * FROM big' }),
  });
  const replyMb = Math.round((Buffer.byteLength(await reply.text()) / 1024 / 1024) * 10) / 10;
  const got = sites.map(() => [] as Awaited<ReturnType<typeof measure>>[]);
  await measure(sites[0].site); // warm-up: the service's file cache and the browser's code cache
  const closedQuickly = sites.map(() => [] as Awaited<ReturnType<typeof measureCloseAfterRun>>[]);
  for (let round = 0; round < ROUNDS; round++)
    for (const [i, { site }] of sites.entries()) {
      got[i].push(await measure(site));
      closedQuickly[i].push(await measureCloseAfterRun(site));
    }
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const lines = [`\nQuery tab memory, 100,000 rows × 10 columns (reply ${replyMb} MB; medians of ${ROUNDS} rounds)`];
  for (const [i, { label }] of sites.entries()) {
    const m = (pick: (r: Awaited<ReturnType<typeof measure>>) => number) => median(got[i].map(pick));
    const before = m((r) => r.before.sum);
    const held = (x: number) => `${(x - before).toFixed(1)} MB (${((x - before) / replyMb).toFixed(2)}× the reply)`;
    lines.push(`  ${label}:`);
    lines.push(`    before the run (heap + buffers)             ${before} MB (heap ${m((r) => r.before.heap)} MB)`);
    lines.push(`    result drawn: held for it                   ${held(m((r) => r.landed.sum))}`);
    lines.push(
      `    after idle caches: held for it              ${held(m((r) => r.settled.sum))}, of which array buffers ${m((r) => r.settled.buffers - r.before.buffers).toFixed(1)} MB`,
    );
    lines.push(`    after a search, a sort and a second run     ${held(m((r) => r.rerun.sum))}`);
    lines.push(`    tab closed: left over                       ${(m((r) => r.closed.sum) - before).toFixed(1)} MB`);
    lines.push(
      `    reply Worker's heap: before / with the result / tab closed   ${m((r) => r.beforeWorker)} / ${m((r) => r.settledWorker)} / ${m((r) => r.closedWorker)} MB`,
    );
    lines.push(
      `    rounds (before / drawn / idle / closed)     ${got[i].map((r) => `${r.before.sum}/${r.landed.sum}/${r.settled.sum}/${r.closed.sum}`).join(', ')}`,
    );
    const quick = closedQuickly[i];
    const left = median(quick.map((r) => r.closed.sum - r.before.sum));
    lines.push(
      `    closed right after Run: left over           ${left.toFixed(1)} MB (goal ≤ 2 MB; rounds before / drawn / closed ` +
        `${quick.map((r) => `${r.before.sum}/${r.drawn.sum}/${r.closed.sum}`).join(', ')})`,
    );
  }
  lines.push(
    `  load average ${os
      .loadavg()
      .map((x) => x.toFixed(1))
      .join(' / ')} on ${os.cpus().length} cores`,
  );
  console.log(lines.join('\n'));
});
