// axe-core over a view of the app: the critical and serious findings, less the colour pairs the product's
// look fixes. Every flow checks the views it opens through `expectNoAxeFindings`.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';

export interface AxeFinding {
  rule: string;
  impact: string;
  target: string;
  /** The test id of the element or of its nearest ancestor that has one. */
  testId?: string;
  summary: string;
  /** For a colour-contrast finding: the text colour, lower-case hex. */
  fg?: string;
  bg?: string;
}

/**
 * Findings kept on purpose: colour pairs that the product's design fixes (these colours are part of its
 * look; changing them is not this check's call). An entry matches a finding by rule, and by each of view
 * (the name a flow gives the view it checks), test id (of the element or its nearest ancestor with one),
 * selector, text colour and background that it names. A selector is axe's own, built from the page's
 * classes and content, so an entry names one only where it is an id or attribute the product sets.
 * Anything else fails.
 */
export const KEPT_FINDINGS: {
  rule: string;
  view?: RegExp;
  testId?: RegExp;
  target?: RegExp;
  fg?: string | string[];
  bg?: string | string[];
  why: string;
}[] = [
  {
    rule: 'color-contrast',
    target: /#workspace-tab-/,
    fg: '#656d76',
    why: 'the title of an inactive workspace tab on the strip grey',
  },
  {
    rule: 'color-contrast',
    testId: /^header-database$/,
    fg: '#58a6ff',
    why: "the database name in the header's pill",
  },
  {
    rule: 'color-contrast',
    target: /#conn-env|select\[aria-label="Method"\]|api-saved-request/,
    fg: '#10b981',
    why: 'the green of the "Development" environment and of the GET method',
  },
  {
    rule: 'color-contrast',
    target: /#conn-env/,
    fg: ['#3b82f6', '#f59e0b', '#ef4444'],
    why: 'the blue of the "Local" environment, the amber of "Staging" and the red of "Production"',
  },
  { rule: 'color-contrast', target: /api-saved-request/, fg: '#f59e0b', why: 'the amber of the POST method' },
  {
    rule: 'color-contrast',
    testId: /^api-mode-http$/,
    fg: '#ea580c',
    why: 'the orange of the "REST / HTTP" mode',
  },
  { rule: 'color-contrast', testId: /^about-ok$/, bg: '#007aff', why: 'the About dialog\'s blue "OK" button' },
  {
    rule: 'color-contrast',
    testId: /^tree-engine-badge$/,
    fg: '#10b981',
    why: 'the "MONGO" engine badge of the tree, in the MongoDB green',
  },
  {
    rule: 'color-contrast',
    testId: /^tree-engine-badge$/,
    fg: '#dc2626',
    why: 'the "REDIS" engine badge of the tree, in the Redis red',
  },
  {
    rule: 'color-contrast',
    view: /^MongoDB /,
    fg: '#ffffff',
    bg: '#10b981',
    why: 'the collection badge, white on the MongoDB green',
  },
  {
    rule: 'color-contrast',
    view: /^Redis /,
    fg: '#ffffff',
    bg: ['#3b82f6', '#10b981', '#f59e0b', '#8b5cf6', '#ec4899', '#6b7280'],
    why: "a key row's type badge, white on its type colour",
  },
  {
    rule: 'color-contrast',
    view: /^Redis /,
    testId: /^redis-value-type$/,
    why: "the value pane's type badge: the type colour as text on the same colour at 12 %",
  },
  {
    rule: 'color-contrast',
    view: /^Redis /,
    fg: '#dc2626',
    why: "the manager's red accent: the active type chip and the selected key",
  },
  {
    rule: 'color-contrast',
    view: /^Redis /,
    testId: /^redis-key-ttl$/,
    fg: '#ea580c',
    why: "a key's TTL in orange",
  },
  {
    rule: 'color-contrast',
    view: /^health advisor/,
    testId: /^advisor-score$/,
    why: 'the score badge: the score colour as text on the same colour at 12 %',
  },
  {
    rule: 'color-contrast',
    view: /^health advisor/,
    fg: '#d97706',
    why: 'the wasted space of a fragmented table, bold amber',
  },
  {
    rule: 'color-contrast',
    view: /^(SSH terminal|remote file editor)$/,
    fg: '#ffffff',
    bg: '#2da44e',
    why: 'the green of the "Connected" pill and of Save while the file has changes',
  },
  {
    rule: 'color-contrast',
    view: /^API workbench with a response$/,
    testId: /^api-response-status$/,
    fg: '#ffffff',
    bg: '#10b981',
    why: 'the green status badge of a 2xx response',
  },
  {
    rule: 'color-contrast',
    view: /^schema diff$/,
    fg: ['#22c55e', '#3b82f6', '#eab308', '#ef4444', '#a855f7'],
    why: 'the kind colours of the difference badges and of the summary chips, on their own tint',
  },
  {
    rule: 'color-contrast',
    view: /^data diff$/,
    fg: ['#d97706', '#16a34a'],
    why: 'the amber of a modified field name and the green of its source value',
  },
  {
    rule: 'color-contrast',
    view: /^Audit Trail /,
    // A row is named by its test id, or by its place in the list (its second cell holds the chip).
    target: /audit-row|\[data-row-index="\d+"\] > td:nth-child\(2\)/,
    fg: ['#ef4444', '#f59e0b', '#3b82f6', '#8b5cf6', '#10b981', '#06b6d4', '#dc2626', '#64748b'],
    why: "a record's category chip: the category colour as text on the same colour at 12 %",
  },
  {
    rule: 'color-contrast',
    view: /^data diff$/,
    fg: '#ffffff',
    bg: ['#d97706', '#16a34a'],
    why: 'the kind badge of a modified (amber) and an added (green) row',
  },
];

const axeSource = (() => {
  const require = createRequire(import.meta.url);
  return fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
})();

/**
 * Runs axe-core over the page (or `include`, a selector) and returns the critical and serious findings,
 * less the kept ones.
 */
/** The rule sets a check runs unless it names others (axe's tags, e.g. 'wcag22aa' for WCAG 2.2 AA). */
export const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];

export async function axeFindings(
  page: Page,
  view: string,
  include?: string,
  tags: string[] = AXE_TAGS,
): Promise<AxeFinding[]> {
  const loaded = await page.evaluate(() => typeof (window as unknown as { axe?: unknown }).axe === 'object');
  // Evaluated from outside the page, so the page's own script policy (which refuses inline scripts) does
  // not stand in the way and no flow needs to switch it off.
  if (!loaded) await page.evaluate(axeSource);
  const raw = await page.evaluate(
    async ({ scope, tags }) => {
      const axe = (window as unknown as { axe: { run: (ctx: unknown, opts: unknown) => Promise<unknown> } }).axe;
      const result = (await axe.run(scope ? { include: [scope] } : document, {
        resultTypes: ['violations'],
        runOnly: { type: 'tag', values: tags },
      })) as {
        violations: {
          id: string;
          impact: string;
          help: string;
          nodes: { target: string[]; failureSummary: string }[];
        }[];
      };
      return result.violations.flatMap((v) =>
        v.nodes.map((n) => {
          const colours = /foreground color: (#[0-9a-f]+), background color: (#[0-9a-f]+)/i.exec(n.failureSummary);
          const at =
            n.target.length === 1 && typeof n.target[0] === 'string' ? document.querySelector(n.target[0]) : null;
          return {
            rule: v.id,
            impact: v.impact,
            target: n.target.join(' '),
            testId: at?.closest('[data-testid]')?.getAttribute('data-testid') ?? undefined,
            summary: `${v.help}: ${n.failureSummary}`.slice(0, 400),
            fg: colours?.[1].toLowerCase(),
            bg: colours?.[2].toLowerCase(),
          };
        }),
      );
    },
    { scope: include ?? null, tags },
  );
  const serious = raw.filter((f) => f.impact === 'critical' || f.impact === 'serious');
  const kept = (f: AxeFinding) =>
    KEPT_FINDINGS.some(
      (k) =>
        k.rule === f.rule &&
        (k.view === undefined || k.view.test(view)) &&
        (k.testId === undefined || k.testId.test(f.testId ?? '')) &&
        (k.target === undefined || k.target.test(f.target)) &&
        (k.fg === undefined || [k.fg].flat().includes(f.fg ?? '')) &&
        (k.bg === undefined || [k.bg].flat().includes(f.bg ?? '')),
    );
  // ZORVA_AXE_VERBOSE=1 lists the kept findings too (to review the list above).
  if (process.env.ZORVA_AXE_VERBOSE)
    for (const f of serious.filter(kept)) console.log(`[axe kept] ${view}: ${f.rule} ${f.target} :: ${f.summary}`);
  return serious.filter((f) => !kept(f));
}

/** A readable list of findings for a failure message. */
export const describeFindings = (view: string, findings: AxeFinding[]): string =>
  `${view}: ${findings.length} finding(s)\n${findings.map((f) => `  [${f.impact}] ${f.rule} at ${f.target} (${f.testId ?? 'no test id'})\n    ${f.summary}`).join('\n')}`;

/**
 * Fails the test with a readable list when axe-core finds anything critical or serious (kept ones aside).
 * The failure is soft: the flow goes on, so one run lists the findings of every view it passes.
 */
export async function expectNoAxeFindings(
  page: Page,
  view: string,
  include?: string,
  tags: string[] = AXE_TAGS,
): Promise<void> {
  const findings = await axeFindings(page, view, include, tags);
  expect.soft(findings, describeFindings(view, findings)).toEqual([]);
}
