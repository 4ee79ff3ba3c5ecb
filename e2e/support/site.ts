// What a file of flows sets up once for all its tests: the built front end (or a test page built from
// e2e/fixtures) served on loopback, Debian's Chromium, and, when the flows need it, the real service
// accepting the served page's origin; plus pages on it past the first-run tour, and a SQLite file of the
// file's own, written and read with the sqlite3 client, saved as a connection.
import { afterAll, beforeAll, expect } from 'vitest';
import type { Browser, BrowserContext } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from './browser';
import { openInContext, seenContext, type OpenedApp } from './pages/app';
import { callService, startService, type RunningService, type ServiceOptions } from './service';
import { serveDist, type StaticServer } from './static-server';

/** The browser, the served page and the service of a file's flows; each is there once its tests run. */
export interface Site {
  readonly browser: Browser;
  /** The served front end's address (ending in a slash). */
  readonly url: string;
  /** The served page's origin, as the service is told to accept it. */
  readonly origin: string;
  /** The service, when the file asked for one. */
  readonly service: RunningService;
  /** Starts the service again (after a flow stopped it), on the same or another data folder. */
  restartService(options?: ServiceOptions): Promise<RunningService>;
}

export interface SiteOptions {
  /** Starts the real service for the file's flows; an object gives its options. */
  service?: boolean | ServiceOptions;
  /** Serves the test page built from e2e/fixtures/<name> instead of the built front end. */
  fixturePage?: string;
}

/**
 * Serves the built front end and starts Chromium (and the service, if asked) before the file's tests;
 * everything ends after them. Call it at the top of the file.
 */
export function siteForFlows(options: SiteOptions = {}): Site {
  let browser: Browser | undefined;
  let site: StaticServer | undefined;
  let service: RunningService | undefined;
  let fixtureDir: string | undefined;
  const serviceOptions = options.service === true ? {} : options.service || undefined;
  const required = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`${what} is not started`);
    return value;
  };
  const self: Site = {
    get browser() {
      return required(browser, 'the browser');
    },
    get url() {
      return required(site, 'the site').url;
    },
    get origin() {
      return required(site, 'the site').url.replace(/\/$/, '');
    },
    get service() {
      return required(service, 'the service');
    },
    async restartService(more: ServiceOptions = {}) {
      service = await startService({ ...serviceOptions, ...more, allowedOrigins: [self.origin] });
      return service;
    },
  };
  beforeAll(async () => {
    // The page builder (and the bundler it loads) only for the files that serve a test page.
    if (options.fixturePage) fixtureDir = await (await import('./harness')).buildFixturePage(options.fixturePage);
    site = await serveDist(fixtureDir);
    if (serviceOptions) await self.restartService();
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await service?.stop();
    await site?.close();
    if (fixtureDir) fs.rmSync(fixtureDir, { recursive: true, force: true });
  });
  return self;
}

/** Pages on the served front end, as a file's flows open them. */
export interface SitePages {
  /** A new context whose pages have seen the first-run tour; `storage` goes into their local storage too. */
  seenContext(storage?: Record<string, string>): Promise<BrowserContext>;
  /** A new page of `context` on the served front end (`query` appended), once the app's frame is drawn. */
  openPage(context: BrowserContext, query?: string): Promise<OpenedApp>;
}

/** Opens pages of `viewport` size on the site's front end. */
export function sitePages(site: Site, viewport = { width: 1440, height: 900 }): SitePages {
  return {
    seenContext: (storage = {}) => seenContext(site.browser, viewport, storage),
    openPage: (context, query = '') => openInContext(context, site.url + query),
  };
}

/** A SQLite file of the flows' own in a temporary folder, and its sqlite3 client. */
export interface SqliteFile {
  readonly file: string;
  /** Runs `sql` with sqlite3 on the file; waits up to `wait` ms for another session's write lock. */
  sqlite(sql: string, wait?: number): string;
}

/** Makes a SQLite file from `script` before the file's tests and removes its folder after them. */
export function sqliteFileForFlows(name: string, script: () => string): SqliteFile {
  let tmp = '';
  const self: SqliteFile = {
    get file() {
      return path.join(tmp, 'shop.db');
    },
    sqlite: (sql, wait = 5000) =>
      execFileSync('sqlite3', ['-cmd', `.timeout ${wait}`, self.file, sql], { encoding: 'utf8' }).trim(),
  };
  beforeAll(() => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), `zorva-${name}-e2e-`));
    self.sqlite(script());
  });
  afterAll(() => {
    if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
  });
  return self;
}

/** Saves the SQLite file as the connection `name` (with `extra` profile fields) before the file's tests. */
export function savedSqliteConnection(
  site: Site,
  db: SqliteFile,
  name: string,
  extra: Record<string, unknown> = {},
): void {
  beforeAll(async () => {
    const saved = await callService(site.service, '/connections', {
      name,
      type: 'sqlite',
      filePath: db.file,
      database: db.file,
      ...extra,
    });
    expect(saved.success).toBe(true);
  });
}
