// The schema tree in the sidebar: where its nodes are, and the steps a user takes on them.
import type { Locator, Page } from 'playwright-core';

/** A connection's node, by its shown name. */
export const connectionNode = (page: Page, name: string): Locator =>
  page.locator(`[data-testid="tree-connection"][data-conn-name="${name}"]`);

/** A database's node under a connection. */
export const dbNode = (page: Page, conn: string, db: string): Locator =>
  connectionNode(page, conn).locator(`[data-testid="tree-database"][data-db="${db}"]`);

/** A table's row inside a database node (or any scope holding one). */
export const tableRow = (scope: Locator, name: string): Locator =>
  scope.locator(`[data-testid="tree-table"][data-table-name="${name}"]`);

/** The name labels of the database nodes in `scope` (a connection's node, or one database's). */
export const databaseNames = (scope: Locator): Locator => scope.getByTestId('tree-database-name');

/** The rows of one kind (`table`, `view`, `procedure`, …) listed in `scope`. */
export const treeItems = (scope: Locator | Page, kind: string): Locator => scope.getByTestId(`tree-${kind}`);

/** The count a database's folder shows on its header ("3", or "1/3" while the sidebar search narrows it). */
export const folderCount = (db: Locator, kind: string): Locator => db.getByTestId(`folder-${kind}-count`);

/** The sidebar's search field. */
export const sidebarSearch = (page: Page): Locator => page.getByTestId('sidebar-search');

/** Opens a connection the way a user does: a double click on its name. */
export async function expandConnection(page: Page, name: string): Promise<void> {
  const node = connectionNode(page, name);
  await node.waitFor({ timeout: 20_000 });
  await node.getByText(name, { exact: true }).first().dblclick();
}

/** Opens a database and waits for its Tables folder. */
export async function expandDatabase(page: Page, conn: string, db: string): Promise<void> {
  const node = dbNode(page, conn, db);
  await node.waitFor();
  await databaseNames(node).dblclick();
  await folder(node, 'tables').waitFor();
}

/**
 * Opens a connection and picks one of its databases (the first when none is named): a double click,
 * which opens the database as well, or with `{ open: false }` a single click, which only selects it.
 * Returns the connection's node.
 */
export async function selectDatabase(
  page: Page,
  conn: string,
  database?: string,
  { open = true }: { open?: boolean } = {},
): Promise<Locator> {
  await expandConnection(page, conn);
  const names = databaseNames(connectionNode(page, conn));
  const name = database ? names.getByText(database, { exact: true }) : names.first();
  await (open ? name.dblclick() : name.click());
  return connectionNode(page, conn);
}

/** Opens a connection and right-clicks its first database, which shows the database's menu. */
export async function databaseMenu(page: Page, conn: string): Promise<void> {
  await expandConnection(page, conn);
  const name = databaseNames(connectionNode(page, conn)).first();
  await name.waitFor();
  await name.click({ button: 'right' });
}

/** A folder of a database node (`tables`, `views`, `procedures`, …). */
export const folder = (db: Locator, kind: string): Locator => db.getByTestId(`folder-${kind}`);

/** Opens (or closes) a folder of a database node with a click on its header. */
export const toggleFolder = (db: Locator, kind: string): Promise<void> =>
  folder(db, kind).locator('div').first().click();
