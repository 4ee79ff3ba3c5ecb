import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { startService, type RunningService } from './support/service';

// The packaged page calls the service cross-origin with a JSON content type, so Chromium sends a
// preflight for every call. Pages of the allowed origins that carry the service token get answers;
// without the token they get a readable 401; any other page gets nothing.
let browser: Browser;
let allowed: StaticServer;
let foreign: StaticServer;
let service: RunningService;

beforeAll(async () => {
  allowed = await serveDist();
  foreign = await serveDist();
  service = await startService({ allowedOrigins: [new URL(allowed.url).origin] });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await allowed?.close();
  await foreign?.close();
});

async function call(page: Page, path: string, method: string, body?: unknown): Promise<unknown> {
  return page.evaluate(
    async ({ url, method, body }) => {
      try {
        const token = (window as unknown as { __ZORVA_SERVICE__?: { token?: string } }).__ZORVA_SERVICE__?.token;
        const res = await fetch(url, {
          method,
          headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
          body: body === undefined ? undefined : JSON.stringify(body),
        });
        return { status: res.status, json: JSON.parse(await res.text()) };
      } catch (e) {
        return { thrown: String(e) };
      }
    },
    { url: `${service.baseUrl}${path}`, method, body },
  );
}

test('a page of an allowed origin saves, lists and deletes through preflighted calls', async () => {
  const page = await browser.newPage();
  await page.goto(allowed.url);
  const saved = (await call(page, '/saved-queries', 'POST', {
    name: 'From the page',
    sql: 'SELECT 1',
    database: 'main',
  })) as {
    json: { success: boolean; query: { id: string } };
  };
  expect(saved.json.success).toBe(true);
  const list = (await call(page, '/saved-queries?database=main', 'GET')) as { json: { queries: { id: string }[] } };
  expect(list.json.queries.map((q) => q.id)).toEqual([saved.json.query.id]);
  const removed = (await call(page, `/saved-queries/${saved.json.query.id}`, 'DELETE')) as {
    json: { success: boolean };
  };
  expect(removed.json.success).toBe(true);
  const connections = (await call(page, '/connections', 'GET')) as { json: unknown };
  expect(Array.isArray(connections.json)).toBe(true);
  await page.close();
});

test('a page of any other origin gets no answer and changes nothing', async () => {
  const page = await browser.newPage();
  await page.goto(foreign.url);
  const attempt = (await call(page, '/saved-queries', 'POST', { name: 'Intruder', sql: 'SELECT 1' })) as {
    thrown?: string;
  };
  expect(attempt.thrown).toContain('Failed to fetch');
  const read = (await call(page, '/connections', 'GET')) as { thrown?: string };
  expect(read.thrown).toContain('Failed to fetch');
  await page.close();
  const res = await service.fetch(`/saved-queries`);
  const body = (await res.json()) as { queries: unknown[] };
  expect(body.queries).toEqual([]);
});

test('a page of an allowed origin without the token is refused, and can read why', async () => {
  const bare = await launchChromium({ serviceToken: false });
  try {
    const page = await bare.newPage();
    await page.goto(allowed.url);
    expect(
      await page.evaluate(
        () => 'window.__ZORVA_SERVICE__' in window && (window as unknown as Record<string, unknown>).__ZORVA_SERVICE__,
      ),
    ).toBe(false);
    const write = (await call(page, '/saved-queries', 'POST', { name: 'No token', sql: 'SELECT 1' })) as {
      status: number;
      json: { error: string };
    };
    expect(write.status).toBe(401);
    expect(write.json.error).toBe('This service answers only ZorvaSQL Studio: the request carries no service token');
    const read = (await call(page, '/connections', 'GET')) as { status: number };
    expect(read.status).toBe(401);
    const link = await page.evaluate(
      async (url) => (await fetch(`${url}/connections?token=${'0'.repeat(64)}`)).status,
      service.baseUrl,
    );
    expect(link).toBe(401);
  } finally {
    await bare.close();
  }
  const body = (await (await service.fetch('/saved-queries')).json()) as { queries: { name: string }[] };
  expect(body.queries.map((q) => q.name)).not.toContain('No token');
});
