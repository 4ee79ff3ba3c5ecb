import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';

let browser: Browser;
let site: StaticServer;

beforeAll(async () => {
  site = await serveDist();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

test('the built page shell loads its module and mounts the root', async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(site.url);
  await expect(page.title()).resolves.toBe('ZorvaSQL Studio');
  await page.waitForSelector('#root > *');
  const icon = await page.getAttribute('link[rel="icon"]', 'href');
  expect(icon).toBe('./logo.png');
  expect(errors).toEqual([]);
  await page.close();
});
