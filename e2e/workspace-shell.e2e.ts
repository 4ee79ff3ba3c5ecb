// The workspace frame in Debian's Chromium against the built page: first run, theme, tabs and session across
// reloads, palette, deep link, dropped files, and the desktop-host paths with an injected fake host.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { startService } from './support/service';
import { activeEditorContent } from './support/pages/query';
import { activeTab, activeTabId, tabNamed, tabTitles, tabWithId } from './support/pages/tabs';
import { toast } from './support/pages/toasts';
import { poll } from './support/wait';
import { sitePages, siteForFlows } from './support/site';

const site = siteForFlows();

/** Contexts whose pages have already seen the welcome guide, and pages on the served front end. */
const { openPage, seenContext } = sitePages(site, { width: 1440, height: 860 });

const pollUntil = <T>(read: () => Promise<T>, ok: (v: T) => boolean, what: string) => poll(read, ok, what, 10_000);

describe('first run and theme', () => {
  test('the guide opens once, Help reopens it at slide 1; the dark theme survives a reload', async () => {
    const context = await site.browser.newContext({ viewport: { width: 1440, height: 860 } });
    const { page, errors } = await openPage(context);
    const guide = page.getByTestId('welcome-guide');
    await guide.waitFor();
    for (let i = 0; i < 3; i++) await page.getByRole('button', { name: 'Next' }).click();
    await page.getByRole('button', { name: 'Get Started' }).click();
    await guide.waitFor({ state: 'detached' });

    await page.getByTestId('theme-switch').click();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);

    await page.reload();
    await page.getByTestId('app-root').waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
    expect(await guide.count()).toBe(0);
    // The body follows the theme variables (dark window colour).
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(30, 30, 32)');

    await page.getByTestId('user-menu-button').click();
    await page.getByRole('menuitem', { name: 'Quick Start Guide' }).click();
    await page.getByText('Quick Start Guide (1 of 4)').waitFor();
    await page.getByRole('button', { name: 'Close guide' }).click();
    expect(await page.evaluate(() => localStorage.getItem('zorva_onboarding_seen'))).toBe('1');
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('tabs, palette and saved session', () => {
  test('tabs opened by keys, palette and tab menu come back after a reload with the same active tab', async () => {
    const context = await seenContext();
    const { page, errors } = await openPage(context);
    expect(await tabTitles(page)).toEqual(['Objects']);

    await page.keyboard.press('Control+t');
    await page.keyboard.press('Control+t');
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled@main', 'Untitled 2@main']);

    await page.keyboard.press('Control+k');
    const palette = page.getByLabel('Command', { exact: true });
    await palette.waitFor();
    await palette.fill('new sql');
    await palette.press('Enter');
    await page.getByTestId('command-palette').waitFor({ state: 'detached' });
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled@main', 'Untitled 2@main', 'Untitled 3@main']);

    // Duplicate the first query tab, then close everything right of it.
    await tabNamed(page, 'Untitled@main').first().click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Duplicate Tab' }).click();
    expect(await activeTab(page)).toBe('Untitled@main (Copy)');
    await tabNamed(page, 'Untitled 2@main').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Close Tabs to the Right' }).click();
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled@main', 'Untitled 2@main']);
    expect(await activeTab(page)).toBe('Untitled 2@main');

    // Mod+W on Objects does nothing; on a query tab it closes it and the last tab becomes active.
    await tabWithId(page, 'tab_objects').click();
    await page.keyboard.press('Control+w');
    expect(await tabTitles(page)).toHaveLength(3);
    await tabNamed(page, 'Untitled@main').click();
    await page.keyboard.press('Control+w');
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled 2@main']);
    expect(await activeTab(page)).toBe('Untitled 2@main');
    await tabWithId(page, 'tab_objects').click();
    await page.keyboard.press('Control+t');
    expect(await activeTab(page)).toBe('Untitled 2@main');

    const stored = await pollUntil(
      () => page.evaluate(() => localStorage.getItem('zorva_saved_session_v2')),
      // An earlier write also held three tabs: wait for the one with the final titles.
      (text) =>
        !!text &&
        JSON.stringify(JSON.parse(text).tabs.map((t: { title: string }) => t.title)) ===
          JSON.stringify(['Objects', 'Untitled 2@main', 'Untitled 2@main']),
      'the session write',
    );
    const activeId = JSON.parse(stored!).activeTabId;
    expect(activeId).toMatch(/^tab_query_/);

    await page.reload();
    await page.getByTestId('app-root').waitFor();
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled 2@main', 'Untitled 2@main']);
    expect(await activeTabId(page)).toBe(activeId);
    expect(errors).toEqual([]);
    await context.close();
  });

  test('a deep link fills a query tab on its database after start and does not run it', async () => {
    const context = await seenContext();
    const { page, errors } = await openPage(context, '?sql=SELECT%201&db=shop');
    await toast(page, 'Loaded query from deep link').waitFor();
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled@shop']);
    expect(await activeTab(page)).toBe('Untitled@shop');
    const editor = activeEditorContent(page);
    await editor.waitFor();
    expect(await editor.innerText()).toBe('SELECT 1');
    expect(await page.getByText('Executing...').count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  test('dropping one .sql and one .png file opens one query tab and warns about the picture', async () => {
    const context = await seenContext();
    const { page } = await openPage(context);
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(['SELECT 5'], 'report.sql'));
      dt.items.add(new File(['x'], 'photo.png'));
      window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, cancelable: true }));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, cancelable: true }));
    });
    await toast(page, 'Opened SQL script: report.sql').waitFor();
    await toast(page, 'Unsupported file type: .png').waitFor();
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled@main']);
    expect(await page.getByTestId('drop-overlay').count()).toBe(0);
    await context.close();
  });
});

describe('overlay layers', () => {
  /** The test ids of the layers the user sees at the centre of the element with `testId` (top first). */
  const layersAt = (page: Page, testId: string) =>
    page.evaluate((id) => {
      const target = document.querySelector(`[data-testid="${id}"]`)!.getBoundingClientRect();
      const hit = document.elementFromPoint(target.left + target.width / 2, target.top + target.height / 2);
      const ids: string[] = [];
      for (let el = hit; el; el = el.parentElement) {
        const own = el.getAttribute('data-testid');
        if (own) ids.push(own);
      }
      return ids;
    }, testId);

  test('the welcome guide and the file-drop overlay cover toasts and dialogs', async () => {
    const context = await site.browser.newContext({ viewport: { width: 1440, height: 860 } });
    const { page } = await openPage(context); // a first run: the guide is open
    await page.getByTestId('welcome-guide').waitFor();
    await page.evaluate(() => {
      window.dispatchEvent(
        new CustomEvent('zorva-toast', { detail: { id: 1, type: 'info', message: 'Layer probe', duration: 60_000 } }),
      );
      window.dispatchEvent(new CustomEvent('zorva-error', { detail: { message: 'Error probe', title: 'Probe' } }));
    });
    const toast = page.getByText('Layer probe');
    await toast.waitFor();
    await page.getByText('Error probe').waitFor();
    await toast.evaluate((el) => el.setAttribute('data-testid', 'probe-toast'));
    await page.getByText('Error probe').evaluate((el) => el.setAttribute('data-testid', 'probe-error'));
    // Over the toast and over the error dialog the user sees the guide's backdrop.
    const guideBackdrop = await page.getByTestId('welcome-guide').evaluate((el) => {
      el.parentElement!.setAttribute('data-testid', 'welcome-backdrop');
      return true;
    });
    expect(guideBackdrop).toBe(true);
    for (const id of ['probe-toast', 'probe-error']) {
      const seen = await layersAt(page, id);
      expect(seen, id).toContain('welcome-backdrop');
      expect(seen, id).not.toContain(id);
    }

    // A file dragged over the window: its overlay lets the pointer through, so it is made to catch it here
    // to learn what is drawn on top.
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(['SELECT 5'], 'report.sql'));
      window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, cancelable: true }));
    });
    await page.getByTestId('drop-overlay').evaluate((el) => {
      (el as HTMLElement).style.pointerEvents = 'auto';
    });
    for (const id of ['probe-toast', 'probe-error', 'welcome-guide'])
      expect((await layersAt(page, id))[0], id).toBe('drop-overlay');
    await context.close();
  });
});

/** The page-side globals of the desktop host, answering from a small table and recording every command. */
function fakeHostScript() {
  type Listener = (e: unknown) => void;
  const w = window as unknown as Record<string, unknown>;
  const calls: Array<{ cmd: string; args: unknown }> = [];
  const listeners: Record<string, Record<string, Listener>> = {};
  let nextId = 1;
  let pending: unknown = { path: '/home/ada/queries/daily.sql', content: 'SELECT 42' };
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    'plugin:event|listen': () => nextId++,
    'plugin:event|unlisten': () => null,
    'plugin:app|version': () => '2.3.4',
    'plugin:window|maximize': () => {
      throw 'plugin:window|maximize not allowed for window `main`';
    },
    take_pending_open_file: () => {
      const p = pending;
      pending = null;
      return p;
    },
    update_tray_connections: () => null,
    get_credential_secure: () => null,
    check_for_update: () => ({ version: '1.1.0', notes: 'Faster grid' }),
    install_update: () => {
      throw 'Signature check failed';
    },
    open_detached_window: () => null,
  };
  w.__ZORVA_HOST__ = true;
  w.__zorvaCalls = calls;
  w.__ZORVA_INTERNALS__ = {
    metadata: { currentWindow: { label: 'main' } },
    listeners,
    invoke(cmd: string, args: Record<string, unknown> = {}) {
      calls.push({ cmd, args });
      const answer = answers[cmd];
      return new Promise((resolve, reject) => {
        try {
          if (!answer) throw `Unknown command: ${cmd}`;
          resolve(answer(args) ?? null);
        } catch (err) {
          reject(err);
        }
      });
    },
    dispatch(message: { event: string; payload: unknown }) {
      for (const cb of Object.values(listeners[message.event] ?? {})) cb({ id: 0, windowLabel: 'main', ...message });
    },
  };
}

describe('inside the desktop host (fake host)', () => {
  test('pending file, menu events acting once, version, tray list and the update failure path', async () => {
    const context = await seenContext();
    await context.addInitScript(fakeHostScript);
    const { page, errors } = await openPage(context);
    await toast(page, 'Opened daily.sql').waitFor();
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled@main']);

    const send = (event: string, payload: unknown = null) =>
      page.evaluate(
        ([e, p]) => {
          (window as unknown as { __ZORVA_INTERNALS__: { dispatch(m: unknown): void } }).__ZORVA_INTERNALS__.dispatch({
            event: e,
            payload: p,
          });
        },
        [event, payload] as const,
      );
    await pollUntil(
      () =>
        page.evaluate(
          () =>
            Object.keys(
              (window as unknown as { __ZORVA_INTERNALS__: { listeners: object } }).__ZORVA_INTERNALS__.listeners,
            ).length,
        ),
      (n) => n >= 12,
      'the host-event subscriptions',
    );
    await send('menu:new-query');
    await send('zorva:open-sql-file', { path: 'C:\\work\\fix.sql', content: 'UPDATE t SET a = 1' });
    await toast(page, 'Opened fix.sql').waitFor();
    await pollUntil(
      () => tabTitles(page),
      (t) => t.length === 4,
      'two more tabs',
    );
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled@main', 'Untitled 2@main', 'Untitled 3@main']);
    await send('menu:close-tab');
    await pollUntil(
      () => tabTitles(page),
      (t) => t.length === 3,
      'the active tab closed',
    );
    await send('tray:quick-connect', 'gone');
    await toast(page, 'Saved connection not found — it may have been removed.').waitFor();

    await send('menu:show-about');
    await page.getByTestId('about-version').filter({ hasText: 'Version 2.3.4 (Build 2026.09)' }).waitFor();
    await page.getByRole('button', { name: 'OK' }).click();

    await send('menu:check-updates');
    await page.getByText('Update Available').waitFor();
    await page.getByRole('button', { name: 'Update & Restart' }).click();
    await page.getByText('Failed to install update: Signature check failed').waitFor();

    const commands = await page.evaluate(
      () =>
        (window as unknown as { __zorvaCalls: Array<{ cmd: string; args: { connections?: unknown } }> }).__zorvaCalls,
    );
    expect(commands.filter((c) => c.cmd === 'update_tray_connections')[0].args.connections).toEqual([]);
    expect(commands.filter((c) => c.cmd === 'take_pending_open_file')).toHaveLength(1);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('cold start against the real service', () => {
  test('the page starts with the service down and lists the saved connection once it is up, with no user action', async () => {
    const origin = site.origin;
    const first = await startService({ allowedOrigins: [origin] });
    const saved = await first.fetch(`/connections`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        id: 'cold1',
        name: 'Cold Start DB',
        type: 'sqlite',
        host: '',
        port: 0,
        user: '',
        database: 'main',
        filePath: ':memory:',
      }),
    });
    expect(saved.ok).toBe(true);
    await first.stop();

    const context = await seenContext();
    const { page, errors } = await openPage(context);
    // With no service the list says why, where the connections would be.
    await page.getByTestId('connection-list-problem').waitFor();
    const service = await startService({ dataDir: first.dataDir, allowedOrigins: [origin] });
    try {
      await page.getByText('Cold Start DB').first().waitFor({ timeout: 15_000 });
      await page.keyboard.press('Control+k');
      await page.getByLabel('Command', { exact: true }).fill('cold start');
      expect(await page.getByRole('option').allInnerTexts()).toEqual([expect.stringContaining('Cold Start DB')]);
      expect(errors).toEqual([]);
    } finally {
      await service.stop();
      await context.close();
    }
  });
});

describe('dialogs loaded at their first opening', () => {
  test('the spotlight runner and the SSH server dialog open and keep their text across a close', async () => {
    const context = await seenContext();
    const { page, errors } = await openPage(context);
    // Their code is not part of the start: it arrives when the dialog first opens.
    const loaded = async () =>
      (await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name.replace(/^.*\//, ''))))
        .filter((n) => /^(SpotlightSqlRunner|SshServerDialog)-/.test(n))
        .map((n) => n.replace(/-.*$/, ''));
    expect(await loaded()).toEqual([]);

    await page.keyboard.press('Alt+q');
    const box = page.getByTestId('spotlight').getByRole('textbox');
    await box.fill('SELECT 40 + 2 AS answer');
    await box.press('Escape');
    await page.getByTestId('spotlight').waitFor({ state: 'detached' });
    await page.keyboard.press('Alt+q');
    expect(await page.getByTestId('spotlight').getByRole('textbox').inputValue()).toBe('SELECT 40 + 2 AS answer');
    await page.getByTestId('spotlight').getByRole('button', { name: 'Close' }).click();

    await page.getByTestId('sidebar-tab-ssh').click();
    await page.getByTitle('Create New SSH / SFTP Server').click();
    const dialog = page.getByRole('dialog', { name: 'SSH server' });
    await dialog.getByText('New SSH / SFTP Server').waitFor();
    await dialog.getByLabel('Server Name').fill('Jump box');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect((await loaded()).sort()).toEqual(['SpotlightSqlRunner', 'SshServerDialog']);
    expect(errors).toEqual([]);
    await context.close();
  });
});
