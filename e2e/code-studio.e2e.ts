// Code Studio in Debian's Chromium against the built page: open a file, edit it, run it in the sandbox
// (the QuickJS Worker and its WebAssembly file load from the page's own origin), see the console, hit the
// time limit without freezing the page, and restore a snapshot; each step checked in local storage too.
import { describe, expect, test } from 'vitest';
import { expectNoAxeFindings } from './support/pages/axe';
import { CodeStudio } from './support/pages/code-studio';
import { toast } from './support/pages/toasts';
import { sitePages, siteForFlows } from './support/site';

const site = siteForFlows();
const pages = sitePages(site);

describe('Code Studio', () => {
  test('open a file, edit, run it in the sandbox, see the console output, restore a snapshot', async () => {
    const context = await pages.seenContext();
    const { page, errors } = await pages.openPage(context);
    const studio = await CodeStudio.open(page);
    const storedSession = () => studio.storedSession();
    const storedHistory = () => studio.storedHistory();

    // First start: the Pascal demo, stored at once.
    await expect.poll(async () => (await storedSession())?.files.map((f) => f.name)).toEqual(['EvaluatorDemo.pas']);
    await studio.waitForText('Zero structural or indentation issues found.');

    // Open a file through the browser's chooser.
    await studio.openFile({
      name: 'report.js',
      mimeType: 'text/javascript',
      buffer: Buffer.from('\uFEFFconsole.log("héllo")\n'),
    });
    await toast(page, 'Opened report.js').waitFor();
    expect(await studio.language()).toBe('javascript');
    await expect
      .poll(async () => (await storedSession())?.files[1])
      .toMatchObject({ name: 'report.js', content: 'console.log("héllo")\n', language: 'javascript', isDirty: false });

    // Undo right after switching files brings nothing of the other file's text.
    await studio.pressInEditor('Control+Z');
    expect((await storedSession())?.files[1]).toMatchObject({ content: 'console.log("héllo")\n', isDirty: false });

    // Edit and run.
    await studio.replaceText(
      'const rows = [{ id: 1 }, { id: 2 }];\nconsole.log("rows:", rows.length);\nconsole.warn("careful");\nreturn rows.map((r) => r.id * 21);',
    );
    await studio.run();
    await expect.poll(() => studio.consoleText()).toMatch(/✓ Script completed in \d+ms/);
    expect(await studio.logLines()).toEqual(['rows: 2', 'careful']);
    expect(await studio.result()).toBe('Result: [\n  21,\n  42\n]');
    await expectNoAxeFindings(page, 'Code Studio');
    await expect
      .poll(async () => (await storedSession())?.files[1])
      .toMatchObject({ isDirty: true, content: expect.stringContaining('rows.map') });
    expect(await studio.dirtyFiles()).toBe(1);

    // The script reaches nothing of the page: no network, storage, DOM, host bridge or Worker scope.
    await studio.replaceText(
      'return [typeof fetch, typeof XMLHttpRequest, typeof WebSocket, typeof localStorage, typeof indexedDB, typeof window, typeof document, typeof importScripts, typeof self, typeof postMessage].join()',
    );
    await studio.run();
    await expect.poll(() => studio.result()).toBe(`Result: ${Array(10).fill('undefined').join()}`);
    await studio.replaceText('localStorage.setItem("escaped", "1")');
    await studio.run();
    await expect.poll(() => studio.error()).toMatch(/localStorage.*not defined/);
    expect(await page.evaluate(() => localStorage.getItem('escaped'))).toBeNull();

    // An endless loop: the page stays responsive and the run ends with the time-out.
    await studio.replaceText('while (true) {}');
    await studio.startRun();
    await studio.showPanel('Code Metrics');
    await studio.waitForText('Payload Size');
    expect(await page.evaluate(() => 1 + 1)).toBe(2);
    await studio.showPanel('Console Output');
    await expect.poll(() => studio.error(), { timeout: 20_000 }).toMatch(/timed out after 5000 ms/);
    // The next run gets a fresh Worker.
    await studio.replaceText('return 6 * 7');
    await studio.run();
    await expect.poll(() => studio.result()).toBe('Result: 42');

    // Autosave snapshot after the pause, then restore it into a new tab.
    await expect.poll(async () => (await storedHistory())[0]?.content, { timeout: 10_000 }).toBe('return 6 * 7');
    expect((await storedHistory()).map((h) => h.content)).toContain('console.log("héllo")\n'); // taken when the file was opened
    expect(await studio.historyBadge()).toBe(String((await storedHistory()).length));
    const dialog = await studio.openHistory();
    expect(await studio.historyPreview(dialog)).toContain('return 6 * 7');
    await studio.restoreToNewTab(dialog);
    await toast(page, 'Restored report.js to new tab').waitFor();
    expect(await studio.fileTabs()).toEqual(['EvaluatorDemo.pas', 'report.js', 'report.js']);
    expect((await storedHistory())[0]).toMatchObject({ name: 'report.js', reason: 'auto', content: 'return 6 * 7' });
    await expect
      .poll(async () => (await storedSession())?.files.map((f) => f.content))
      .toEqual([expect.any(String), 'return 6 * 7', 'return 6 * 7']);

    // After a reload the files come back from the session.
    await studio.reload();
    expect(await studio.fileTabs()).toEqual(['EvaluatorDemo.pas', 'report.js', 'report.js']);

    expect(errors).toEqual([]);
    await context.close();
  });
});
