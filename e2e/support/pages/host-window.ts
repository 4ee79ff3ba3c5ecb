// The workspace inside the real desktop window, driven through WebKitWebDriver: what the flows of the
// host find in its page (the shell, the sidebar's connections, the connection dialog's password, the
// editors, Code Studio) and the steps they take there. Each step runs as script in the window's page.
import type { HostSession } from '../../host/driver';

/** Where things are in the window's page, for scripts that look for them themselves. */
export const hostSelectors = {
  mountedRoot: '#root > *',
  appRoot: '[data-testid="app-root"]',
  header: '[data-testid="app-header"]',
  shownEditors: '[data-tab-panel]:not([hidden]) .cm-content',
  codeStudio: '[data-testid="code-studio"]',
} as const;

const q = (selector: string) => `document.querySelector(${JSON.stringify(selector)})`;
const buttonNamed = (label: string) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)})`;

/** A file of Code Studio's stored session. */
export interface StudioFile {
  id: string;
  name: string;
  content: string;
}

export class HostWindow {
  constructor(readonly host: HostSession) {}

  /** Waits until the page's module has mounted the root. */
  waitForShell(): Promise<void> {
    return this.host.waitUntil('the page shell', q(hostSelectors.mountedRoot));
  }

  /** Waits until the workspace's frame is drawn. */
  waitForApp(): Promise<void> {
    return this.host.waitUntil('the page shell', q(hostSelectors.appRoot));
  }

  /** Marks the first-run tour as seen for the next loads of the page. */
  async skipTour(): Promise<void> {
    await this.host.run(`localStorage.setItem('zorva_onboarding_seen', '1');`);
  }

  /** Closes the first-run guide if it is open (it holds the keyboard until then). */
  async closeGuide(): Promise<void> {
    await this.host.run(`${q('[aria-label="Close guide"]')}?.click(); return null;`);
  }

  /** The address of the page's icon. */
  pageIcon(): Promise<string> {
    return this.host.run(`return ${q('link[rel="icon"]')}.getAttribute("href");`);
  }

  /** Whether the page's text holds `text`. */
  says(text: string): Promise<boolean> {
    return this.host.run(`return document.body.textContent.includes(arguments[0]);`, text);
  }

  /** Waits until the page's text holds `text`. */
  waitForText(what: string, text: string): Promise<void> {
    return this.host.waitUntil(what, `document.body.textContent.includes(${JSON.stringify(text)})`);
  }

  // ---- the sidebar and the connection dialog ----

  private connectionNode(name: string): string {
    return q(`[data-testid="tree-connection"][data-conn-name="${name}"]`);
  }

  /** Waits until the sidebar lists the saved connection `name`. */
  waitForConnection(name: string): Promise<void> {
    return this.host.waitUntil('the saved connection in the sidebar', this.connectionNode(name));
  }

  /** Opens a saved connection in the dialog with its Edit button, once the sidebar lists it. */
  async editConnection(name: string): Promise<void> {
    await this.waitForConnection(name);
    await this.host.run(`${this.connectionNode(name)}.querySelector('[title="Edit Connection"]').click();`);
    await this.host.waitUntil('the connection dialog', `document.getElementById('conn-password')`);
  }

  /** Types `password` into the dialog's password field (as React sees typing) and saves. */
  async savePassword(password: string): Promise<void> {
    await this.host.run(
      `const input = document.getElementById('conn-password');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
       input.dispatchEvent(new Event('input', { bubbles: true }));
       [...document.querySelectorAll('button[type="submit"]')].find((b) => b.textContent === 'Save').click();`,
      password,
    );
  }

  /** What the dialog's password field holds. */
  password(): Promise<string> {
    return this.host.run(`return document.getElementById('conn-password').value;`);
  }

  // ---- query editors ----

  /** The texts of the editors of the tab on screen. */
  shownEditorTexts(): Promise<string[]> {
    return this.host.run(
      `return Array.from(document.querySelectorAll(${JSON.stringify(hostSelectors.shownEditors)}), (e) => e.textContent);`,
    );
  }

  /** Waits until an editor of the tab on screen holds exactly `text`. */
  waitForShownEditorText(what: string, text: string): Promise<void> {
    return this.host.waitUntil(
      what,
      `Array.from(document.querySelectorAll(${JSON.stringify(hostSelectors.shownEditors)})).some((e) => e.textContent === ${JSON.stringify(text)})`,
    );
  }

  /** Opens a new query tab from the host's menu and puts the focus in its editor. */
  async newQuery(): Promise<void> {
    await this.host.run(`await window.__ZORVA__.event.emit('menu:new-query'); return null;`);
    await this.host.waitUntil('the SQL editor', q('.cm-content'));
    await this.host.run(`${q('.cm-content')}.focus(); return null;`);
  }

  /** Waits until the editor's text holds `text`. */
  waitForEditorText(what: string, text: string): Promise<void> {
    return this.host.waitUntil(what, `${q('.cm-content')}.textContent.includes(${JSON.stringify(text)})`);
  }

  // ---- Code Studio ----

  /** Opens Code Studio anew on a session of one JavaScript file (closing the studio first if it is open). */
  async openCodeStudioOn(file: StudioFile): Promise<void> {
    const session = {
      files: [{ ...file, language: 'javascript', isDirty: false }],
      activeFileId: file.id,
    };
    await this.host.run(
      `localStorage.setItem('zorva_code_studio_session_v3', JSON.stringify({ ...arguments[0], updatedAt: Date.now() }));
       ${q('[data-tab-id][title="Code Studio"] [aria-label^="Close"]')}?.click();`,
      session,
    );
    await this.host.waitUntil('the studio to close', `!${q(hostSelectors.codeStudio)}`);
    await this.host.run(`${q('button[aria-label="Code Studio"]')}.click();`);
    await this.host.waitUntil('Code Studio', q(hostSelectors.codeStudio));
  }

  /** Presses Code Studio's Run, without waiting for the run's end. */
  async startRun(): Promise<void> {
    await this.host.run(`${buttonNamed('Run')}.click();`);
  }

  /** Runs the open file and returns the console's text once the run has ended. */
  async runStudio(): Promise<string> {
    await this.startRun();
    await this.host.waitUntil(
      'the run to end',
      `${q('[data-testid="console-output"]')} && [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Run' && !b.disabled)`,
    );
    return this.host.run<string>(`return ${q('[data-testid="console-output"]')}.innerText;`);
  }

  /** Waits until the console's error line holds `text`. */
  waitForConsoleError(what: string, text: string): Promise<void> {
    return this.host.waitUntil(
      what,
      `${q('[data-testid="console-error"]')}?.innerText.includes(${JSON.stringify(text)})`,
    );
  }
}
