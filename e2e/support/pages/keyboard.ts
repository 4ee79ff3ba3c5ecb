// Driving the app with the keyboard alone: where the focus is, Tab until it reaches a control, and the
// active cell of a grid.
import type { Locator, Page } from 'playwright-core';

export interface FocusInfo {
  tag: string;
  role: string | null;
  /** The element's aria-label, else its title, else its own text (trimmed, first 80 characters). */
  name: string;
  testId: string | null;
  /** The accessible name of the dialog holding the focus, if any. */
  dialog: string | null;
  /** Whether the focus is on CodeMirror's editing surface. */
  editor: boolean;
}

/** What has the keyboard focus. */
export function focused(page: Page): Promise<FocusInfo> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body)
      return { tag: 'body', role: null, name: '', testId: null, dialog: null, editor: false };
    const dialog = el.closest('[role="dialog"],[role="alertdialog"]');
    const dialogName =
      dialog?.getAttribute('aria-label') ??
      (dialog?.getAttribute('aria-labelledby')
        ? (document.getElementById(dialog.getAttribute('aria-labelledby')!)?.textContent ?? null)
        : null);
    const labelled = el.getAttribute('aria-labelledby');
    const byLabel =
      el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement ? el.labels?.[0]?.textContent : null;
    return {
      tag: el.tagName.toLowerCase(),
      role: el.getAttribute('role'),
      name: (
        el.getAttribute('aria-label') ??
        (labelled ? document.getElementById(labelled)?.textContent : null) ??
        byLabel ??
        el.getAttribute('title') ??
        el.textContent ??
        ''
      )
        .trim()
        .slice(0, 80),
      testId: el.getAttribute('data-testid'),
      dialog: dialog ? (dialogName ?? '') : null,
      editor: el.classList.contains('cm-content'),
    };
  });
}

/** Presses Tab (Shift+Tab with `back`) until the focus satisfies `reached`; fails with the path walked. */
export async function tabUntil(
  page: Page,
  reached: (f: FocusInfo) => boolean,
  what: string,
  options: { back?: boolean; max?: number } = {},
): Promise<FocusInfo> {
  const walked: string[] = [];
  for (let i = 0; i < (options.max ?? 120); i++) {
    await page.keyboard.press(options.back ? 'Shift+Tab' : 'Tab');
    const f = await focused(page);
    if (reached(f)) return f;
    walked.push(`${f.tag}${f.role ? `[${f.role}]` : ''} "${f.name}"`);
  }
  throw new Error(`Tab never reached ${what}; it went through:\n  ${walked.join('\n  ')}`);
}

/** The text of the cell a grid points at as its active one (`aria-activedescendant`), or null. */
export function activeCell(grid: Locator): Promise<{ text: string; visible: boolean } | null> {
  return grid.evaluate((el) => {
    const id = el.getAttribute('aria-activedescendant');
    const cell = id ? document.getElementById(id) : null;
    if (!cell) return null;
    // Visible: inside the grid's scroll box, below its sticky header.
    const box = el.parentElement!.getBoundingClientRect();
    const head = el.querySelector('thead')?.getBoundingClientRect().bottom ?? box.top;
    const r = cell.getBoundingClientRect();
    return { text: (cell.textContent ?? '').trim(), visible: r.top >= head - 1 && r.bottom <= box.bottom + 1 };
  });
}
