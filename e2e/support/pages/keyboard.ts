// Driving the app with the keyboard alone, and checking it with axe-core: where the focus is, Tab until it
// reaches a control, the active cell of a grid, and the accessibility findings of a view.
import fs from 'node:fs';
import { createRequire } from 'node:module';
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

export interface AxeFinding {
  rule: string;
  impact: string;
  target: string;
  summary: string;
  /** For a colour-contrast finding: the text colour, lower-case hex. */
  fg?: string;
  bg?: string;
}

/**
 * Findings kept on purpose, by rule, selector and colour: colour pairs that the product's design fixes
 * (these colours are part of its look; changing them is not this check's call). Anything else fails.
 */
export const KEPT_FINDINGS: { rule: string; target: RegExp; fg?: string; bg?: string; why: string }[] = [
  {
    rule: 'color-contrast',
    target: /folder-\w+"\] > |sidebar-tab-|Create New Connection Group|rowheader|Click to sort by|conn-group/,
    fg: '#8c959f',
    why: 'the faint text colour: tree folder counts, sidebar tab counts, row numbers, column types, "Optional"',
  },
  {
    rule: 'color-contrast',
    target: /#workspace-tab-/,
    fg: '#656d76',
    why: 'the title of an inactive workspace tab on the strip grey',
  },
  {
    rule: 'color-contrast',
    target: /max-w-\\\[110px\\\]/,
    fg: '#58a6ff',
    why: "the database name in the header's pill",
  },
  {
    rule: 'color-contrast',
    target: /#conn-env|select\[aria-label="Method"\]|api-saved-request/,
    fg: '#10b981',
    why: 'the green of the "Development" environment and of the GET method',
  },
  { rule: 'color-contrast', target: /api-saved-request/, fg: '#f59e0b', why: 'the amber of the POST method' },
  {
    rule: 'color-contrast',
    target: /\.font-semibold\.px-2/,
    fg: '#ea580c',
    why: 'the orange of the "REST / HTTP" mode',
  },
  { rule: 'color-contrast', target: /007aff/, bg: '#007aff', why: 'the About dialog\'s blue "OK" button' },
];

const axeSource = (() => {
  const require = createRequire(import.meta.url);
  return fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
})();

/**
 * Runs axe-core over the page (or `include`, a selector) and returns the critical and serious findings,
 * less the kept ones. `label` names the view in the failure message.
 */
export async function axeFindings(page: Page, include?: string): Promise<AxeFinding[]> {
  const loaded = await page.evaluate(() => typeof (window as unknown as { axe?: unknown }).axe === 'object');
  if (!loaded) await page.addScriptTag({ content: axeSource });
  const raw = await page.evaluate(async (scope) => {
    const axe = (window as unknown as { axe: { run: (ctx: unknown, opts: unknown) => Promise<unknown> } }).axe;
    const result = (await axe.run(scope ? { include: [scope] } : document, {
      resultTypes: ['violations'],
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
    })) as {
      violations: { id: string; impact: string; help: string; nodes: { target: string[]; failureSummary: string }[] }[];
    };
    return result.violations.flatMap((v) =>
      v.nodes.map((n) => {
        const colours = /foreground color: (#[0-9a-f]+), background color: (#[0-9a-f]+)/i.exec(n.failureSummary);
        return {
          rule: v.id,
          impact: v.impact,
          target: n.target.join(' '),
          summary: `${v.help}: ${n.failureSummary}`.slice(0, 400),
          fg: colours?.[1].toLowerCase(),
          bg: colours?.[2].toLowerCase(),
        };
      }),
    );
  }, include ?? null);
  const serious = raw.filter((f) => f.impact === 'critical' || f.impact === 'serious');
  const kept = (f: AxeFinding) =>
    KEPT_FINDINGS.some(
      (k) =>
        k.rule === f.rule &&
        k.target.test(f.target) &&
        (k.fg === undefined || k.fg === f.fg) &&
        (k.bg === undefined || k.bg === f.bg),
    );
  // ZORVA_AXE_VERBOSE=1 lists the kept findings too (to review the list above).
  if (process.env.ZORVA_AXE_VERBOSE)
    for (const f of serious.filter(kept)) console.log(`[axe kept] ${f.rule} ${f.target} :: ${f.summary}`);
  return serious.filter((f) => !kept(f));
}

/** A readable list of findings for a failure message. */
export const describeFindings = (view: string, findings: AxeFinding[]): string =>
  `${view}: ${findings.length} finding(s)\n${findings.map((f) => `  [${f.impact}] ${f.rule} at ${f.target}\n    ${f.summary}`).join('\n')}`;
