// The diagram tab with 300 tables and 600 relations, in Debian's Chromium against the built front end:
// time from opening the tab to every card drawn, and dragging one card (frame times and long tasks over
// 50 ms). The reference, measured in the same run, is the same work on a diagram of 30 tables and 60
// relations. The service is answered by request interception, so only the front end is measured.
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { answerService, frontEndBench, openBench, showBigDatabase, takeLong } from '../support/front-only';

const bench = frontEndBench();

function schema(tables: number, relations: number) {
  const out: Record<string, unknown[]> = {};
  for (let t = 0; t < tables; t++) {
    const cols = 4 + (t % 6);
    out[`table_${String(t).padStart(3, '0')}`] = Array.from({ length: cols }, (_, c) => ({
      name: c === 0 ? 'id' : `col_${c}`,
      type: c === 0 ? 'int(11)' : 'varchar(64)',
      isPrimaryKey: c === 0,
      primaryKey: c === 0,
    }));
  }
  const rels = Array.from({ length: relations }, (_, i) => ({
    fromTable: `table_${String(i % tables).padStart(3, '0')}`,
    fromColumn: 'col_1',
    toTable: `table_${String((i * 7 + 3) % tables).padStart(3, '0')}`,
    constraintName: `fk_${i}`,
  }));
  return { success: true, tables: out, relationships: rels };
}

async function answerDiagram(page: Page, tables: number, relations: number) {
  const full = schema(tables, relations);
  await answerService(page, (path) => {
    if (path === '/databases') return { success: true, databases: ['big'] };
    if (path === '/schema/objects') return { success: true, tables: [], views: [], functions: [], procedures: [] };
    if (path === '/schema/full') return full;
    return undefined;
  });
}

const frame = (page: Page) =>
  page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

async function measure(tables: number, relations: number) {
  const page = await bench.browser().newPage({ viewport: { width: 1600, height: 1000 } });
  await answerDiagram(page, tables, relations);
  const db = await showBigDatabase(page, await openBench(page, bench.url()));
  await db.click({ button: 'right' });
  await takeLong(page);
  const t0 = Date.now();
  await page.getByRole('menuitem', { name: /Open ER Diagram/ }).click();
  const viewer = page.getByTestId('erd-viewer');
  await viewer
    .getByTestId('erd-counts')
    .filter({ hasText: `${tables} Tables • ${relations} Relations` })
    .waitFor({ timeout: 60_000 });
  await viewer.locator(`[data-table="table_${String(tables - 1).padStart(3, '0')}"]`).waitFor();
  await frame(page);
  const paintMs = Date.now() - t0;
  const cards = await viewer.getByTestId('erd-card').count();
  const curves = await viewer.locator('path[marker-end]').count();
  expect(cards).toBe(tables);
  expect(curves).toBe(relations);
  const openLong = await takeLong(page);

  const header = viewer.locator('[data-table="table_000"] [data-testid="erd-card-header"]');
  const start = (await header.boundingBox())!;
  await page.mouse.move(start.x + 40, start.y + 20);
  await page.mouse.down();
  const steps: number[] = [];
  for (let i = 1; i <= 40; i++) {
    const s0 = Date.now();
    await page.mouse.move(start.x + 40 + i * 6, start.y + 20 + i * 4);
    await frame(page);
    steps.push(Date.now() - s0);
  }
  await page.mouse.up();
  const end = (await header.boundingBox())!;
  expect(Math.round(end.x - start.x)).toBe(240); // the card really moved with the pointer
  const dragLong = await takeLong(page);
  await page.close();
  const median = [...steps].sort((a, b) => a - b)[Math.floor(steps.length / 2)];
  return { paintMs, median, worst: Math.max(...steps), openLong, dragLong };
}

const fmt = (l: number[]) => `${l.length} long task(s)${l.length ? `, longest ${Math.round(Math.max(...l))} ms` : ''}`;

test('diagram of 300 tables and 600 relations: first paint and dragging a card', async () => {
  const ref = await measure(30, 60);
  const big = await measure(300, 600);
  console.log(
    `[bench] 30 tables / 60 relations: open to all cards drawn ${ref.paintMs} ms (${fmt(ref.openLong)}); drag step median ${ref.median} ms, worst ${ref.worst} ms (${fmt(ref.dragLong)})`,
  );
  console.log(
    `[bench] 300 tables / 600 relations: open to all cards drawn ${big.paintMs} ms (${fmt(big.openLong)}); drag step median ${big.median} ms, worst ${big.worst} ms (${fmt(big.dragLong)})`,
  );
  console.log(
    `[bench] ratio 300/30: first paint ${(big.paintMs / ref.paintMs).toFixed(2)}, drag step median ${(big.median / Math.max(1, ref.median)).toFixed(2)}`,
  );
});
