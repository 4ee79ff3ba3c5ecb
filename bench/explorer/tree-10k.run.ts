// Expanding a database of 10,000 tables in the sidebar and typing in its search box, in
// Debian's Chromium against the built front end. The service is answered by the page's
// request interception so only the front end is measured. Prints the long tasks (> 50 ms).

import { test } from 'vitest';
import type { Page } from 'playwright-core';
import { answerService, frontEndBench, openBench, showBigDatabase, takeLong } from '../support/front-only';

const TABLES = 10_000;
const bench = frontEndBench();

async function answerTables(page: Page) {
  const tables = Array.from({ length: TABLES }, (_, i) => ({
    name: `tbl_${String(i).padStart(5, '0')}`,
    rows: i,
    dataLength: i * 16384,
    engine: 'InnoDB',
  }));
  await answerService(page, (path, request) => {
    if (path === '/databases') return { success: true, databases: ['big', 'small'] };
    if (path === '/schema/objects') {
      const db = JSON.parse(request.postData() ?? '{}').database;
      return { success: true, tables: db === 'big' ? tables : [], views: [], functions: [], procedures: [] };
    }
    return undefined;
  });
}

const fmt = (l: number[]) =>
  `${l.length} long task(s)${l.length ? `, longest ${Math.round(Math.max(...l))} ms, total ${Math.round(l.reduce((a, b) => a + b, 0))} ms` : ''}`;

test('expand a database of 10,000 tables and type in the sidebar search', async () => {
  const page = await bench.browser().newPage({ viewport: { width: 1400, height: 900 } });
  await answerTables(page);
  const conn = await openBench(page, bench.url());
  await takeLong(page);

  const db = await showBigDatabase(page, conn);
  const t0 = Date.now();
  await db.dblclick();
  await page
    .locator('[data-testid="folder-tables-count"]', { hasText: String(TABLES) })
    .first()
    .waitFor();
  await page.locator('[data-testid="tree-table"]').first().waitFor();
  const expandMs = Date.now() - t0;
  const expandLong = await takeLong(page);
  const drawn = await page.locator('[data-testid="tree-table"]').count();

  const search = page.getByTestId('sidebar-search');
  await search.click();
  const perKey: number[] = [];
  for (const ch of 'tbl_0999') {
    const k0 = Date.now();
    await search.press(ch === '_' ? 'Shift+Minus' : ch);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    perKey.push(Date.now() - k0);
  }
  await page
    .locator('[data-testid="folder-tables-count"]', { hasText: `10/${TABLES}` })
    .first()
    .waitFor();
  const typeLong = await takeLong(page);

  console.log(
    `[bench] expand ${TABLES} tables: ${expandMs} ms to the first drawn row, ${drawn} rows drawn; ${fmt(expandLong)}`,
  );
  console.log(`[bench] search keystrokes (ms, key to second frame): ${perKey.join(', ')}; ${fmt(typeLong)}`);
  await page.close();
});
