// The workbench as a flow opens it: a fresh browser context on the built front end, past the first-run
// tour, with what the flow needs of downloads, the clipboard and the security PIN.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { pinRecord } from './pin';

export interface AppOptions {
  /** Window size; 1440×900 unless given. */
  viewport?: { width: number; height: number };
  /** Saves arrive as downloads: the context accepts them and the save-file picker, which no one answers here, is gone. */
  downloads?: boolean;
  /** The page may read and write the clipboard. */
  clipboard?: boolean;
  /** The security PIN is on and is this PIN. */
  pin?: string;
  /** Appended to the front end's address (a deep link such as `?sql=…&db=…`). */
  query?: string;
  /** Waits for the sidebar before returning. */
  sidebar?: boolean;
}

export interface OpenedApp {
  page: Page;
  /** Uncaught errors the page raised, in order (each also printed, for the run's log). */
  errors: string[];
}

function collectErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on('pageerror', (e) => {
    console.error('[page]', e);
    errors.push(String(e));
  });
  return errors;
}

/**
 * Marks the first-run tour as seen for every page `target` opens from now on, and puts `storage` in local
 * storage too (a theme, say). The flag is only set when missing, so what a page stores there survives its
 * reloads.
 */
export async function skipTour(target: Page | BrowserContext, storage: Record<string, string> = {}): Promise<void> {
  await target.addInitScript((entries) => {
    if (!localStorage.getItem('zorva_onboarding_seen')) localStorage.setItem('zorva_onboarding_seen', '1');
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
}

/**
 * A context whose pages have seen the first-run tour, for flows that reload or open several pages in it;
 * `storage` goes into every page's local storage as well.
 */
export async function seenContext(
  browser: Browser,
  viewport: { width: number; height: number } = { width: 1440, height: 900 },
  storage: Record<string, string> = {},
): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport });
  await skipTour(context, storage);
  return context;
}

/** A new page of `context` on the front end at `url`, once the app's frame is drawn. */
export async function openInContext(context: BrowserContext, url: string): Promise<OpenedApp> {
  const page = await context.newPage();
  const errors = collectErrors(page);
  await page.goto(url);
  await page.getByTestId('app-root').waitFor();
  return { page, errors };
}

/** A new page (in a context of its own, closed with it) set up as `options` ask, not yet on the front end. */
export async function newAppPage(browser: Browser, options: AppOptions = {}): Promise<OpenedApp> {
  const page = await browser.newPage({
    viewport: options.viewport ?? { width: 1440, height: 900 },
    ...(options.downloads ? { acceptDownloads: true } : {}),
  });
  const errors = collectErrors(page);
  await skipTour(page);
  await page.addInitScript(
    ({ downloads, record }) => {
      if (downloads) delete (window as unknown as Record<string, unknown>).showSaveFilePicker;
      if (record) {
        localStorage.setItem('zorva_security_pin_hash', record);
        localStorage.setItem('zorva_user_profile', JSON.stringify({ isPinEnabled: true }));
      }
    },
    { downloads: options.downloads ?? false, record: options.pin ? pinRecord(options.pin) : '' },
  );
  if (options.clipboard) await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  return { page, errors };
}

/** Opens the front end at `url` on a new page set up as `options` ask. */
export async function openApp(browser: Browser, url: string, options: AppOptions = {}): Promise<OpenedApp> {
  const app = await newAppPage(browser, options);
  await app.page.goto(url + (options.query ?? ''));
  if (options.sidebar) await app.page.getByTestId('explorer-sidebar').waitFor();
  return app;
}

/** A deep link that opens a query tab holding `sql` on database `db`. */
export const queryLink = (sql: string, db: string): string =>
  `?sql=${encodeURIComponent(encodeURIComponent(sql))}&db=${encodeURIComponent(db)}`;
