// The workspace frame in Debian's Chromium against the built page: first run, theme, tabs and session across
// reloads, palette, deep link, dropped files, and the desktop-host paths with an injected fake host.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { startService } from './support/service';
import { activeEditorContent } from './support/pages/query';
import { activeTab, activeTabId, tabNamed, tabTitles, tabWithId } from './support/pages/tabs';
import { toast } from './support/pages/toasts';
import { Spotlight, Workspace } from './support/pages/workspace';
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
    const shell = new Workspace(page);
    await shell.welcomeGuide.waitFor();
    await shell.finishGuide();
    await shell.welcomeGuide.waitFor({ state: 'detached' });

    await shell.switchTheme();
    expect(await shell.isDark()).toBe(true);

    await shell.reload();
    expect(await shell.isDark()).toBe(true);
    expect(await shell.welcomeGuide.count()).toBe(0);
    // The body follows the theme variables (dark window colour).
    expect(await shell.background()).toBe('rgb(30, 30, 32)');

    await shell.openQuickStart();
    await shell.text('Quick Start Guide (1 of 4)').waitFor();
    await shell.closeGuide();
    expect(await page.evaluate(() => localStorage.getItem('zorva_onboarding_seen'))).toBe('1');
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('tabs, palette and saved session', () => {
  test('tabs opened by keys, palette and tab menu come back after a reload with the same active tab', async () => {
    const context = await seenContext();
    const { page, errors } = await openPage(context);
    const shell = new Workspace(page);
    expect(await tabTitles(page)).toEqual(['Objects']);

    await page.keyboard.press('Control+t');
    await page.keyboard.press('Control+t');
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled@main', 'Untitled 2@main']);

    await shell.runCommand('new sql');
    expect(await tabTitles(page)).toEqual(['Objects', 'Untitled@main', 'Untitled 2@main', 'Untitled 3@main']);

    // Duplicate the first query tab, then close everything right of it.
    await shell.tabMenu('Untitled@main', 'Duplicate Tab');
    expect(await activeTab(page)).toBe('Untitled@main (Copy)');
    await shell.tabMenu('Untitled 2@main', 'Close Tabs to the Right');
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

    await shell.reload();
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
    expect(await new Workspace(page).text('Executing...').count()).toBe(0);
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
    expect(await new Workspace(page).dropOverlay.count()).toBe(0);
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
    const shell = new Workspace(page);
    await shell.welcomeGuide.waitFor();
    await page.evaluate(() => {
      window.dispatchEvent(
        new CustomEvent('zorva-toast', { detail: { id: 1, type: 'info', message: 'Layer probe', duration: 60_000 } }),
      );
      window.dispatchEvent(new CustomEvent('zorva-error', { detail: { message: 'Error probe', title: 'Probe' } }));
    });
    const toast = shell.text('Layer probe');
    await toast.waitFor();
    await shell.text('Error probe').waitFor();
    await toast.evaluate((el) => el.setAttribute('data-testid', 'probe-toast'));
    await shell.text('Error probe').evaluate((el) => el.setAttribute('data-testid', 'probe-error'));
    // Over the toast and over the error dialog the user sees the guide's backdrop.
    const guideBackdrop = await shell.welcomeGuide.evaluate((el) => {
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
    await shell.dropOverlay.evaluate((el) => {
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

    const shell = new Workspace(page);
    await send('menu:show-about');
    await shell.aboutVersion('Version 2.3.4 (Build 2026.09)').waitFor();
    await shell.press('OK');

    await send('menu:check-updates');
    await shell.text('Update Available').waitFor();
    await shell.press('Update & Restart');
    await shell.text('Failed to install update: Signature check failed').waitFor();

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
    const shell = new Workspace(page);
    await shell.connectionListProblem.waitFor();
    const service = await startService({ dataDir: first.dataDir, allowedOrigins: [origin] });
    try {
      await shell.text('Cold Start DB').first().waitFor({ timeout: 15_000 });
      await shell.searchPalette('cold start');
      expect(await shell.paletteOptions()).toEqual([expect.stringContaining('Cold Start DB')]);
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

    const spotlight = new Spotlight(page);
    await spotlight.open();
    await spotlight.field.fill('SELECT 40 + 2 AS answer');
    await spotlight.escape();
    await spotlight.open();
    expect(await spotlight.field.inputValue()).toBe('SELECT 40 + 2 AS answer');
    await spotlight.close();

    const shell = new Workspace(page);
    await shell.nameAndCancel(await shell.newSshServer(), 'Jump box');
    expect((await loaded()).sort()).toEqual(['SpotlightSqlRunner', 'SshServerDialog']);
    expect(errors).toEqual([]);
    await context.close();
  });
});
