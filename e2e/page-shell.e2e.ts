import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { siteForFlows } from './support/site';

const site = siteForFlows();

test('the built page shell loads its module and mounts the root', async () => {
  const page = await site.browser.newPage();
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

// The static first view of index.html, drawn before the workspace's code has run, must be the workspace's frame
// as React draws it: same places, sizes, colours and texts, so the first render replaces it without a jump.
// When this fails after a change to the frame, run `node scripts/first-view.mjs` on a fresh build.
interface Part {
  name: string;
  rect: [number, number, number, number];
  background: string;
  text: string;
}

/** Measures the frame's parts: `app` picks React's elements, otherwise the theme's static view. */
async function frameParts(page: Page, theme: string, app: boolean): Promise<Part[]> {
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

describe('the static first view', () => {
  test.each(['light', 'dark'])('is the workspace frame of the %s theme', async (theme) => {
    const context = await site.browser.newContext({ viewport: { width: 1440, height: 860 } });
    await context.addInitScript((t) => {
      localStorage.setItem('zorva_onboarding_seen', '1');
      localStorage.setItem('zorva_theme', t);
    }, theme);
    // Without its scripts the page shows the static view only, as the window does before they have run.
    const still = await context.newPage();
    await still.route(/\/assets\/.*\.js$/, (route) => route.abort());
    await still.goto(site.url);
    const other = theme === 'light' ? 'dark' : 'light';
    expect(
      await still.evaluate((o) => getComputedStyle(document.querySelector(`.first-view-${o}`)!).display, other),
    ).toBe('none');
    // Nothing in it can be mistaken for the workspace's own elements or reached by keyboard.
    expect(await still.locator('#root [id], #root [data-testid], #root [tabindex]').count()).toBe(0);
    expect(await still.locator(`.first-view-${theme}[inert]`).count()).toBe(1);
    const drawn = await frameParts(still, theme, false);

    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(site.url);
    await page.getByTestId('explorer-sidebar').waitFor();
    await page.getByTestId('ddl-inspector').waitFor();
    expect(await page.locator('.first-view').count()).toBe(0);
    expect(drawn).toEqual(await frameParts(page, theme, true));
    expect(errors).toEqual([]);
    await context.close();
  });

  test("the workspace's first render replaces it with the sidebar in place", async () => {
    const context = await site.browser.newContext({ viewport: { width: 1440, height: 860 } });
    await context.addInitScript(() => {
      localStorage.setItem('zorva_onboarding_seen', '1');
      // What the document holds right after the render that removed the static view, before it is drawn.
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
    const page = await context.newPage();
    await page.goto(site.url);
    await page.getByTestId('explorer-sidebar').waitFor();
    expect(await page.evaluate(() => (window as unknown as { replaced: unknown }).replaced)).toEqual({
      sidebar: 260,
      inspector: 320,
    });
    await context.close();
  });
});
