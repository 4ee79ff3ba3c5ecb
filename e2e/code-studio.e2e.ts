// Code Studio in Debian's Chromium against the built page: open a file, edit it, run it in the sandbox
// (the QuickJS Worker and its WebAssembly file load from the page's own origin), see the console, hit the
// time limit without freezing the page, and restore a snapshot; each step checked in local storage too.
import { describe, expect, test } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { expectNoAxeFindings } from './support/pages/axe';
import { openInContext, seenContext as seenContextOf } from './support/pages/app';
import { toast } from './support/pages/toasts';
import { siteForFlows } from './support/site';

const site = siteForFlows();

async function openStudio(context: BrowserContext): Promise<{ page: Page; errors: string[] }> {
  const opened = await openInContext(context, site.url);
  await opened.page.getByRole('button', { name: 'Code Studio', exact: true }).click();
  await opened.page.getByTestId('code-studio').waitFor();
  return opened;
}

const seenContext = () => seenContextOf(site.browser);

const storedSession = (page: Page) =>
  page.evaluate(
    () =>
      JSON.parse(localStorage.getItem('zorva_code_studio_session_v3') ?? 'null') as {
        files: { name: string; content: string; language: string; isDirty: boolean }[];
        activeFileId: string;
      } | null,
  );

async function replaceEditorText(page: Page, text: string): Promise<void> {
  const editor = page.locator('[data-testid="code-studio-editor"] .cm-content');
  await editor.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText(text);
}

async function run(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Run', exact: true }).click();
  await expect
    .poll(() => page.getByRole('button', { name: 'Run', exact: true }).isEnabled(), { timeout: 20_000 })
    .toBe(true);
}

describe('Code Studio', () => {
  test('open a file, edit, run it in the sandbox, see the console output, restore a snapshot', async () => {
    const context = await seenContext();
    const { page, errors } = await openStudio(context);

    // First start: the Pascal demo, stored at once.
    await expect.poll(async () => (await storedSession(page))?.files.map((f) => f.name)).toEqual(['EvaluatorDemo.pas']);
    await page.getByText('Zero structural or indentation issues found.', { exact: false }).waitFor();

    // Open a file through the browser's chooser.
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Open...' }).click();
    await (
      await chooser
    ).setFiles({ name: 'report.js', mimeType: 'text/javascript', buffer: Buffer.from('\uFEFFconsole.log("héllo")\n') });
    await toast(page, 'Opened report.js').waitFor();
    expect(await page.getByLabel('Language').inputValue()).toBe('javascript');
    await expect
      .poll(async () => (await storedSession(page))?.files[1])
      .toMatchObject({ name: 'report.js', content: 'console.log("héllo")\n', language: 'javascript', isDirty: false });

    // Undo right after switching files brings nothing of the other file's text.
    await page.locator('[data-testid="code-studio-editor"] .cm-content').click();
    await page.keyboard.press('Control+Z');
    expect((await storedSession(page))?.files[1]).toMatchObject({ content: 'console.log("héllo")\n', isDirty: false });

    // Edit and run.
    await replaceEditorText(
      page,
      'const rows = [{ id: 1 }, { id: 2 }];\nconsole.log("rows:", rows.length);\nconsole.warn("careful");\nreturn rows.map((r) => r.id * 21);',
    );
    await run(page);
    const output = page.getByTestId('console-output');
    await expect.poll(() => output.innerText()).toMatch(/✓ Script completed in \d+ms/);
    expect(await page.getByTestId('console-log').allInnerTexts()).toEqual(['rows: 2', 'careful']);
    expect(await page.getByTestId('console-result').innerText()).toBe('Result: [\n  21,\n  42\n]');
    await expectNoAxeFindings(page, 'Code Studio');
    await expect
      .poll(async () => (await storedSession(page))?.files[1])
      .toMatchObject({ isDirty: true, content: expect.stringContaining('rows.map') });
    expect(await page.getByTestId('code-file-dirty').count()).toBe(1);

    // The script reaches nothing of the page: no network, storage, DOM, host bridge or Worker scope.
    await replaceEditorText(
      page,
      'return [typeof fetch, typeof XMLHttpRequest, typeof WebSocket, typeof localStorage, typeof indexedDB, typeof window, typeof document, typeof importScripts, typeof self, typeof postMessage].join()',
    );
    await run(page);
    await expect
      .poll(() => page.getByTestId('console-result').innerText())
      .toBe(`Result: ${Array(10).fill('undefined').join()}`);
    await replaceEditorText(page, 'localStorage.setItem("escaped", "1")');
    await run(page);
    await expect.poll(() => page.getByTestId('console-error').innerText()).toMatch(/localStorage.*not defined/);
    expect(await page.evaluate(() => localStorage.getItem('escaped'))).toBeNull();

    // An endless loop: the page stays responsive and the run ends with the time-out.
    await replaceEditorText(page, 'while (true) {}');
    await page.getByRole('button', { name: 'Run', exact: true }).click();
    await page.getByRole('tab', { name: 'Code Metrics' }).click();
    await page.getByText('Payload Size').waitFor();
    expect(await page.evaluate(() => 1 + 1)).toBe(2);
    await page.getByRole('tab', { name: 'Console Output' }).click();
    await expect
      .poll(() => page.getByTestId('console-error').innerText(), { timeout: 20_000 })
      .toMatch(/timed out after 5000 ms/);
    // The next run gets a fresh Worker.
    await replaceEditorText(page, 'return 6 * 7');
    await run(page);
    await expect.poll(() => page.getByTestId('console-result').innerText()).toBe('Result: 42');

    // Autosave snapshot after the pause, then restore it into a new tab.
    const storedHistory = () =>
      page.evaluate(
        () =>
          JSON.parse(localStorage.getItem('zorva_code_studio_history_v3') ?? '[]') as {
            name: string;
            reason: string;
            content: string;
          }[],
      );
    await expect.poll(async () => (await storedHistory())[0]?.content, { timeout: 10_000 }).toBe('return 6 * 7');
    expect((await storedHistory()).map((h) => h.content)).toContain('console.log("héllo")\n'); // taken when the file was opened
    expect(await page.getByTestId('history-badge').innerText()).toBe(String((await storedHistory()).length));
    await page.getByRole('button', { name: /History/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Code History & Unsaved Session Recovery' });
    await dialog.waitFor();
    expect(await dialog.getByTestId('history-preview').innerText()).toContain('return 6 * 7');
    await dialog.getByRole('button', { name: 'Restore to New Tab' }).click();
    await toast(page, 'Restored report.js to new tab').waitFor();
    expect(await page.getByTestId('code-file-tab').allInnerTexts()).toEqual([
      'EvaluatorDemo.pas',
      'report.js',
      'report.js',
    ]);
    expect((await storedHistory())[0]).toMatchObject({ name: 'report.js', reason: 'auto', content: 'return 6 * 7' });
    await expect
      .poll(async () => (await storedSession(page))?.files.map((f) => f.content))
      .toEqual([expect.any(String), 'return 6 * 7', 'return 6 * 7']);

    // After a reload the files come back from the session.
    await page.reload();
    await page.getByTestId('app-root').waitFor();
    await page.getByTestId('code-studio').waitFor();
    expect(await page.getByTestId('code-file-tab').allInnerTexts()).toEqual([
      'EvaluatorDemo.pas',
      'report.js',
      'report.js',
    ]);

    expect(errors).toEqual([]);
    await context.close();
  });
});
