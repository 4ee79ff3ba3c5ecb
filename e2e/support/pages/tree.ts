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
  await node.getByTestId('tree-database-name').dblclick();
  await node.getByTestId('folder-tables').waitFor();
}
