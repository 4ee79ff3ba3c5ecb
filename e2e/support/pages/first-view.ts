// The page shell: the built index.html with its icon, and the static first view it draws before the
// workspace's code has run, measured part by part against the workspace frame React draws.
import type { BrowserContext, Page } from 'playwright-core';

/** A part of the frame as drawn: its place and size, background and text. */
export interface FramePart {
  name: string;
  rect: [number, number, number, number];
  background: string;
  text: string;
}

/** The address of the page's icon. */
export const pageIcon = (page: Page): Promise<string | null> => page.getAttribute('link[rel="icon"]', 'href');

/** Waits until the root holds what the page's module mounted (or the static view, before it). */
export const waitForMountedRoot = (page: Page): Promise<unknown> => page.waitForSelector('#root > *');

/** A page of `context` on the front end at `url` with its scripts held back: it shows the static view only. */
export async function openWithoutScripts(context: BrowserContext, url: string): Promise<Page> {
  const page = await context.newPage();
  await page.route(/\/assets\/.*\.js$/, (route) => route.abort());
  await page.goto(url);
  return page;
}

/** The CSS display of the static view of `theme`. */
export const staticViewDisplay = (page: Page, theme: string): Promise<string> =>
  page.evaluate((t) => getComputedStyle(document.querySelector(`.first-view-${t}`)!).display, theme);

/** How many elements of the static view carry an id, a test id or a tab stop. */
export const staticViewHandles = (page: Page): Promise<number> =>
  page.locator('#root [id], #root [data-testid], #root [tabindex]').count();

/** How many static views of `theme` are inert. */
export const inertStaticViews = (page: Page, theme: string): Promise<number> =>
  page.locator(`.first-view-${theme}[inert]`).count();

/** How many static views are left in the page. */
export const staticViews = (page: Page): Promise<number> => page.locator('.first-view').count();

/** Waits until the workspace has drawn its sidebar and inspector. */
export async function waitForWorkspaceFrame(page: Page): Promise<void> {
  await page.getByTestId('explorer-sidebar').waitFor();
  await page.getByTestId('ddl-inspector').waitFor();
}

/** Measures the frame's parts: `app` picks React's elements, otherwise the theme's static view. */
export async function frameParts(page: Page, theme: string, app: boolean): Promise<FramePart[]> {
  return page.evaluate(
    ({ theme, app }) => {
      const scope = app
        ? document.querySelector('[data-testid="app-root"]')
        : document.querySelector(`.first-view-${theme} > div`);
      if (!scope) throw new Error(app ? 'no workspace' : `no ${theme} first view`);
      const pick: Record<string, [string, string]> = {
        window: [':scope', ':scope'],
        header: ['[data-testid="app-header"]', 'header'],
        toolbar: ['nav', 'nav'],
        sidebar: ['[data-testid="explorer-sidebar"]', 'aside:first-of-type'],
        'sidebar controls': [
          '[data-testid="explorer-sidebar"] > div:first-child',
          'aside:first-of-type > div:first-child',
        ],
        'tab strip': ['[data-testid="tab-bar"]', 'main > div:first-child'],
        'content area': ['[data-testid="tab-content"]', 'main > div:nth-child(2)'],
        inspector: ['[data-testid="ddl-inspector"]', 'main + aside'],
        'status bar': ['[data-testid="status-bar"]', 'footer'],
      };
      return Object.entries(pick).map(([name, [inApp, inView]]) => {
        const el = scope.matches(app ? inApp : inView) ? scope : scope.querySelector(app ? inApp : inView);
        if (!el) throw new Error(`${name} not found`);
        const r = el.getBoundingClientRect();
        const sidebarTab = name === 'sidebar controls';
        // The sidebar's tabs count the saved connections; the static view leaves the counts out.
        const clone = el.cloneNode(true) as HTMLElement;
        if (sidebarTab) for (const t of clone.querySelectorAll('button span')) t.remove();
        return {
          name,
          rect: [r.x, r.y, r.width, r.height].map(Math.round) as [number, number, number, number],
          background: getComputedStyle(el).backgroundColor,
          // Texts of the parts that hold the user's data (the list of connections, the open tab) are not compared.
          text: ['window', 'sidebar', 'content area'].includes(name)
            ? ''
            : (clone.textContent ?? '').replace(/\s+/g, ' ').trim(),
        };
      });
    },
    { theme, app },
  );
}

/**
 * Has every page of `context` note the widths of the sidebar and the inspector in the document right after
 * the render that removed the static view, before it is drawn; `replacedWidths` reads them.
 */
export async function noteWidthsAtReplace(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.querySelector('.first-view') || !document.querySelector('[data-testid="app-root"]')) return;
      observer.disconnect();
      const rect = (sel: string) => document.querySelector(sel)?.getBoundingClientRect().width ?? 0;
      (window as unknown as { replaced: unknown }).replaced = {
        sidebar: rect('[data-testid="explorer-sidebar"]'),
        inspector: rect('[data-testid="ddl-inspector"]'),
      };
    }).observe(document, { childList: true, subtree: true });
  });
}

/** The widths `noteWidthsAtReplace` noted. */
export const replacedWidths = (page: Page): Promise<unknown> =>
  page.evaluate(() => (window as unknown as { replaced: unknown }).replaced);
