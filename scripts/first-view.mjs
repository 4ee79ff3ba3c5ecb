/* global document, localStorage -- the functions handed to page.evaluate and addInitScript run in the page */
// Writes the static first view of frontend/index.html: the workspace's frame (header, sidebar, tab strip, empty
// content area, inspector, status bar) as the built app draws it in Chromium, in the light and the dark theme,
// so the window shows the workspace before the main script has run. React's first render replaces it.
// What depends on the user's data (tabs, connections, the profile's name) is left out; what is interactive is
// inert and carries no ids or test ids, so nothing can reach it by mistake.
//
//   npm run build && node scripts/first-view.mjs && npm run build
//
// Run it again after changing how the frame looks; e2e/page-shell.e2e.ts fails when the two drift apart.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = path.join(repo, 'dist');
const indexHtml = path.join(repo, 'frontend', 'index.html');
const BEGIN = '<!-- first view: written by scripts/first-view.mjs -->';
const END = '<!-- end of first view -->';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

function serve(root) {
  const server = http.createServer((req, res) => {
    const name = path.normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    let file = path.join(root, name);
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory())
      file = path.join(root, 'index.html');
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Runs in the page: the frame of the rendered workspace, reduced to what every start shows.
function frameMarkup() {
  const app = document.querySelector('[data-testid="app-root"]');
  if (!app) throw new Error('the workspace did not render');
  const frame = app.cloneNode(true);
  const q = (sel) => frame.querySelector(sel);
  // The profile's initials and name are the user's own: the button keeps its place and its outline, without them.
  // A profile picture replaces the initials' circle.
  const user = q('[data-testid="user-menu-button"]');
  for (const el of user ? user.querySelectorAll('span, img') : []) {
    if (el.tagName === 'IMG') el.replaceWith(document.createElement('span'));
    else if (!el.children.length) el.style.color = 'transparent';
  }
  // Sidebar: its controls, not the list of connections or their counts.
  q('[data-testid="sidebar-list"]')?.replaceChildren();
  for (const tab of frame.querySelectorAll('[data-testid^="sidebar-tab-"]')) tab.querySelector('span')?.remove();
  // Tab strip: the Objects tab every session starts with; the content area stays empty.
  const tablist = q('[role="tablist"]');
  if (tablist) for (const tab of [...tablist.children].slice(1)) tab.remove();
  q('[data-testid="tab-content"]')?.replaceChildren();
  // Nothing after the status bar (dialogs, toasts).
  const footer = q('[data-testid="status-bar"]');
  while (footer?.nextSibling) footer.nextSibling.remove();
  const drop = [
    'id',
    'data-testid',
    'data-tab-id',
    'data-tab-panel',
    'data-zorva-drag-region',
    'tabindex',
    'title',
    'role',
  ];
  for (const el of [frame, ...frame.querySelectorAll('*')]) {
    for (const name of [...el.getAttributeNames()])
      if (drop.includes(name) || name.startsWith('aria-')) el.removeAttribute(name);
    if (el.tagName === 'INPUT') el.setAttribute('readonly', '');
  }
  return frame.outerHTML;
}

const server = await serve(dist);
const browser = await chromium.launch({
  executablePath: process.env.ZORVA_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
});
const views = {};
try {
  for (const theme of ['light', 'dark']) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await context.addInitScript((t) => {
      localStorage.setItem('zorva_onboarding_seen', '1');
      localStorage.setItem('zorva_theme', t);
    }, theme);
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForSelector('[data-testid="explorer-sidebar"]');
    await page.waitForSelector('[data-testid="ddl-inspector"]');
    views[theme] = await page.evaluate(frameMarkup);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}

const html = fs.readFileSync(indexHtml, 'utf8');
const from = html.indexOf(BEGIN);
const to = html.indexOf(END);
if (from < 0 || to < from) throw new Error(`${indexHtml} has no first-view markers`);
const indent = '      ';
const block =
  `${BEGIN}\n` +
  `${indent}<div class="first-view first-view-light" inert>${views.light}</div>\n` +
  `${indent}<div class="first-view first-view-dark" inert>${views.dark}</div>\n` +
  `${indent}${END}`;
fs.writeFileSync(indexHtml, html.slice(0, from) + block + html.slice(to + END.length));
console.log(`first view written: light ${views.light.length} B, dark ${views.dark.length} B`);
