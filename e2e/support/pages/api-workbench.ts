// The API workbench: its REST request editor, the response panel, the sidebar (collections, environments,
// history), the save and cURL dialogs, and the WebSocket and GraphQL views.
import { expect } from 'vitest';
import type { Locator, Page } from 'playwright-core';

/** A file as a page's file input takes it. */
export interface FilePayload {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

/** How the request editor names a picked file: its name and size. */
const fileLabel = (file: FilePayload): string => `${file.name} (${file.buffer.length} B)`;

/** A reply of the fixture's echo route: what the request it saw carried. */
export type Echo = Record<string, any>;

/** The workbench on `page`, from the workspace's REST API view. */
export class ApiWorkbench {
  constructor(readonly page: Page) {}

  /** Opens the front end at `url` and the REST API view in it. */
  static async open(page: Page, url: string): Promise<ApiWorkbench> {
    await page.goto(url);
    await page.getByTestId('app-root').waitFor();
    const api = new ApiWorkbench(page);
    await api.show();
    return api;
  }

  /** Brings the REST API view to the front (after a reload it may already be there). */
  async show(): Promise<void> {
    if (!(await this.page.getByTestId('api-client').isVisible()))
      await this.page.getByRole('button', { name: 'REST API', exact: true }).click();
    await this.page.getByTestId('api-client').waitFor();
  }

  /** Reloads the page and comes back to the workbench. */
  async reload(): Promise<void> {
    await this.page.reload();
    await this.page.getByTestId('app-root').waitFor();
    await this.show();
  }

  // ---- the request ----

  get url(): Locator {
    return this.page.getByLabel('URL', { exact: true });
  }
  get method(): Locator {
    return this.page.getByLabel('Method');
  }
  get requestName(): Locator {
    return this.page.getByLabel('Request Name');
  }

  /** Opens a tab of the request editor (params, headers, body, auth …). */
  async requestTab(name: string): Promise<void> {
    await this.page.getByRole('tab', { name: new RegExp(name) }).click();
  }

  /** Sets the request's auth: its type and the fields it asks for, by their labels. */
  async setAuth(type: string, fields: Record<string, string>): Promise<void> {
    await this.requestTab('auth');
    await this.page.getByLabel('Auth type').selectOption(type);
    for (const [label, value] of Object.entries(fields)) await this.authField(label).fill(value);
  }

  /** A field of the auth tab by its label (Bearer Token, Key Name …). */
  authField(label: string): Locator {
    return this.page.getByLabel(label);
  }

  /** Chooses the body's kind (json, form-data, binary …) on the body tab. */
  async bodyKind(kind: string): Promise<void> {
    await this.requestTab('body');
    await this.page.getByLabel(kind).check();
  }

  /** The body's text. */
  get body(): Locator {
    return this.page.getByLabel('Body');
  }

  /** Picks the file of a binary body and waits until the editor names it with its size. */
  async setBodyFile(file: FilePayload): Promise<void> {
    await this.page.getByLabel('Body file').setInputFiles(file);
    await this.page.getByText(fileLabel(file)).waitFor();
  }

  /** Adds a form-data part: a text value, or a file (once the editor names it with its size). */
  async addFormPart(key: string, value: string | FilePayload): Promise<void> {
    const rows = this.page.getByTestId('form-data-rows');
    await rows.getByRole('button', { name: 'Add Part' }).click();
    const index = (await rows.getByLabel('Part key').count()) - 1;
    await rows.getByLabel('Part key').nth(index).fill(key);
    if (typeof value === 'string') {
      await rows.getByLabel('Part value').nth(index).fill(value);
      return;
    }
    await rows.getByLabel('Part type').nth(index).selectOption('file');
    await rows.getByLabel('Part file').setInputFiles(value);
    await rows.getByText(fileLabel(value)).waitFor();
  }

  /** Sends the request with the Send button; with `url`, to that address. */
  async send(url?: string): Promise<void> {
    if (url !== undefined) await this.url.fill(url);
    await this.page.getByRole('button', { name: 'Send', exact: true }).click();
  }

  // ---- the response ----

  get status(): Locator {
    return this.page.getByTestId('api-response-status');
  }
  get error(): Locator {
    return this.page.getByTestId('api-response-error');
  }
  get previewNotice(): Locator {
    return this.page.getByTestId('api-response-preview-notice');
  }
  get responseBody(): Locator {
    return this.page.locator('#api-response-body-pre');
  }
  responseText(): Promise<string> {
    return this.responseBody.innerText();
  }

  /** Shows the response in one of its views (pretty, raw …). */
  async responseView(name: string): Promise<void> {
    await this.page.getByRole('button', { name, exact: true }).click();
  }

  /** The echo the last request brought back, once its status is shown. */
  async echo(): Promise<Echo> {
    await this.status.waitFor();
    return JSON.parse(await this.responseText());
  }

  /** Saves the whole response body with the preview notice's button; the download's file. */
  async saveFullBody(): Promise<string> {
    const download = this.page.waitForEvent('download', { timeout: 60_000 });
    await this.previewNotice.getByRole('button', { name: /Save Full Body/ }).click();
    return (await (await download).path())!;
  }

  // ---- the sidebar ----

  get sidebar(): Locator {
    return this.page.getByTestId('api-sidebar');
  }

  /** Opens a tab of the sidebar (collections, environments, history). */
  async sidebarTab(name: string): Promise<void> {
    await this.sidebar.getByRole('tab', { name }).click();
  }

  get historyEntries(): Locator {
    return this.sidebar.getByTestId('api-history-entry');
  }

  /** The saved request named `name` in the collections. */
  savedRequest(name: string): Locator {
    return this.page.getByTestId('api-saved-request').filter({ hasText: name });
  }

  /** The active environment's name, as its picker shows it. */
  activeEnvironment(): Promise<string> {
    return this.page.getByLabel('Active Environment').locator('option:checked').innerText();
  }

  get environmentDialog(): Locator {
    return this.page.getByTestId('api-environment-modal');
  }

  /** Opens the new-environment dialog from the sidebar and fills it with one variable (not yet added). */
  async fillNewEnvironment(name: string, value: string): Promise<void> {
    await this.sidebarTab('environments');
    await this.sidebar.getByRole('button', { name: '+ New' }).click();
    await this.environmentDialog.getByLabel('Environment Name:').fill(name);
    await this.environmentDialog.getByLabel('Variable Value').fill(value);
  }

  /** Adds the environment the open dialog holds. */
  async addEnvironment(): Promise<void> {
    await this.environmentDialog.getByRole('button', { name: 'Add Environment' }).click();
  }

  // ---- saving and importing ----

  get saveDialog(): Locator {
    return this.page.getByTestId('api-save-modal');
  }

  /** Saves the request with the toolbar's Save button (or `shortcut`) and its dialog; `collection` is checked first. */
  async saveRequest(options: { shortcut?: string; collection?: string } = {}): Promise<void> {
    if (options.shortcut) await this.page.keyboard.press(options.shortcut);
    else await this.page.getByRole('button', { name: 'Save', exact: true }).click();
    if (options.collection !== undefined) {
      const collection = options.collection;
      await expect
        .poll(() => this.saveDialog.getByLabel('Select Collection:').locator('option:checked').innerText())
        .toBe(collection);
    }
    await this.saveDialog.getByRole('button', { name: 'Save', exact: true }).click();
    await this.page.getByTestId('api-linked-badge').waitFor();
  }

  get curlDialog(): Locator {
    return this.page.getByTestId('api-curl-modal');
  }

  /** Imports `command` with the Import cURL dialog (left open when the import fails). */
  async importCurl(command: string): Promise<void> {
    await this.page.getByRole('button', { name: 'Import cURL' }).click();
    await this.curlDialog.getByLabel('cURL command').fill(command);
    await this.curlDialog.getByRole('button', { name: 'Import' }).click();
  }

  /** A message the workbench shows (a notice or an error) whose text matches `text`. */
  message(text: string | RegExp): Locator {
    return this.page.getByText(text);
  }

  /** A value the workbench keeps in local storage. */
  stored(key: string): Promise<string | null> {
    return this.page.evaluate((k) => localStorage.getItem(k), key);
  }

  // ---- WebSocket and GraphQL ----

  /** Switches to the WebSocket view; its panel. */
  async webSocket(): Promise<WebSocketPanel> {
    await this.page.getByRole('button', { name: 'WebSocket', exact: true }).click();
    return new WebSocketPanel(this.page.getByTestId('api-websocket'));
  }

  /** Switches to the GraphQL view; its panel. */
  async graphQl(): Promise<GraphQlPanel> {
    await this.page.getByRole('button', { name: 'GraphQL', exact: true }).click();
    return new GraphQlPanel(this.page.getByTestId('api-graphql'));
  }
}

/** The WebSocket view: its address, connection state, messages and log. */
export class WebSocketPanel {
  constructor(readonly root: Locator) {}

  get status(): Locator {
    return this.root.getByTestId('api-ws-status');
  }
  get entries(): Locator {
    return this.root.getByTestId('api-ws-entry');
  }

  async connect(url: string): Promise<void> {
    await this.root.getByLabel('WebSocket URL').fill(url);
    await this.root.getByRole('button', { name: 'Connect' }).click();
  }

  async sendMessage(text: string): Promise<void> {
    await this.root.getByLabel('Message').fill(text);
    await this.root.getByRole('button', { name: 'Send', exact: true }).click();
  }
}

/** The GraphQL view: endpoint, query, variables, the reply and the schema browser. */
export class GraphQlPanel {
  constructor(readonly root: Locator) {}

  get variables(): Locator {
    return this.root.getByLabel('GraphQL variables');
  }
  get status(): Locator {
    return this.root.getByTestId('api-graphql-status');
  }
  get response(): Locator {
    return this.root.getByTestId('api-graphql-response');
  }

  /** Fills the endpoint and the query, and opens the variables' tab. */
  async write(endpoint: string, query: string): Promise<void> {
    await this.root.getByLabel('GraphQL endpoint').fill(endpoint);
    await this.root.getByLabel('GraphQL query').fill(query);
    await this.root.getByRole('button', { name: 'Variables ($)' }).click();
  }

  async execute(): Promise<void> {
    await this.root.getByRole('button', { name: 'Execute' }).click();
  }

  /** Runs the introspection and waits for the schema's types. */
  async introspect(): Promise<void> {
    await this.root.getByRole('button', { name: 'Introspect' }).click();
    await this.root.getByTestId('api-graphql-schema').waitFor();
  }

  /** The names of the types the schema browser lists. */
  typeNames(): Promise<string[]> {
    return this.root.getByTestId('api-graphql-type').locator('strong').allInnerTexts();
  }

  async searchTypes(text: string): Promise<void> {
    await this.root.getByLabel('Search types').fill(text);
  }
}
