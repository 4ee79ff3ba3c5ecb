import { describe, expect, test } from 'vitest';
import { sitePages, siteForFlows } from './support/site';
import {
  frameParts,
  inertStaticViews,
  noteWidthsAtReplace,
  openWithoutScripts,
  pageIcon,
  replacedWidths,
  staticViewDisplay,
  staticViewHandles,
  staticViews,
  waitForMountedRoot,
  waitForWorkspaceFrame,
} from './support/pages/first-view';

const site = siteForFlows();
const pages = sitePages(site, { width: 1440, height: 860 });

test('the built page shell loads its module and mounts the root', async () => {
  const page = await site.browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(site.url);
  await expect(page.title()).resolves.toBe('ZorvaSQL Studio');
  await waitForMountedRoot(page);
  expect(await pageIcon(page)).toBe('./logo.png');
  expect(errors).toEqual([]);
  await page.close();
});

// The static first view of index.html, drawn before the workspace's code has run, must be the workspace's frame
// as React draws it: same places, sizes, colours and texts, so the first render replaces it without a jump.
// When this fails after a change to the frame, run `node scripts/first-view.mjs` on a fresh build.
describe('the static first view', () => {
  test.each(['light', 'dark'])('is the workspace frame of the %s theme', async (theme) => {
    const context = await pages.seenContext({ zorva_theme: theme });
    // Without its scripts the page shows the static view only, as the window does before they have run.
    const still = await openWithoutScripts(context, site.url);
    expect(await staticViewDisplay(still, theme === 'light' ? 'dark' : 'light')).toBe('none');
    // Nothing in it can be mistaken for the workspace's own elements or reached by keyboard.
    expect(await staticViewHandles(still)).toBe(0);
    expect(await inertStaticViews(still, theme)).toBe(1);
    const drawn = await frameParts(still, theme, false);

    const { page, errors } = await pages.openPage(context);
    await waitForWorkspaceFrame(page);
    expect(await staticViews(page)).toBe(0);
    expect(drawn).toEqual(await frameParts(page, theme, true));
    expect(errors).toEqual([]);
    await context.close();
  });

  test("the workspace's first render replaces it with the sidebar in place", async () => {
    const context = await pages.seenContext();
    await noteWidthsAtReplace(context);
    const { page } = await pages.openPage(context);
    await waitForWorkspaceFrame(page);
    expect(await replacedWidths(page)).toEqual({ sidebar: 260, inspector: 320 });
    await context.close();
  });
});
