// What each confirmed database and table operation says and runs: the texts of its confirmation, loader,
// toast and error, and the statements it sends. The tree and the Objects tab run table operations through
// one implementation (useTableOperations); each has its own wording, kept here as data.

import {
  sqlDropDatabase,
  sqlDropTable,
  sqlDropTables,
  sqlEmptyTable,
  sqlTruncateTable,
  type MaintenanceAction,
} from '../sql/sql';

export const errText = (e: unknown, fallback: string): string => (e instanceof Error && e.message) || fallback;

/** What a confirmation dialog asks, and the action it runs when confirmed. */
export interface ConfirmRequest {
  title: string;
  itemName: string;
  itemType: string;
  confirmLabel: string;
  description: string;
  action: () => Promise<void>;
}

/** One statement of a confirmed operation and the title its failure is shown under. */
export interface ConfirmStep {
  sql: string;
  errorTitle: string;
}

export interface ConfirmSpec {
  title: string;
  itemName: string;
  itemType: string;
  confirmLabel: string;
  description: string;
  loader: [title: string, message: string];
  toast: string;
  /** Run in order under one loader; the first failure ends the operation. */
  steps: () => ConfirmStep[];
}

const one = (sql: () => string, errorTitle: string) => () => [{ sql: sql(), errorTitle }];

export type TableConfirmKind = 'empty' | 'truncate' | 'drop';

/** The tree's confirmation of an operation on one table. */
export function tableConfirmSpec(kind: TableConfirmKind, db: string, table: string): ConfirmSpec {
  const itemName = `${table} (${db})`;
  switch (kind) {
    case 'empty':
      return {
        title: 'Empty Table',
        itemName,
        itemType: 'table rows',
        confirmLabel: 'Delete All Rows',
        description: `All records from table \`${table}\` will be permanently deleted, but the table structure will remain intact.`,
        loader: ['Emptying table...', `Deleting all records from \`${db}\`.\`${table}\``],
        toast: `Table \`${table}\` emptied successfully`,
        steps: one(() => sqlEmptyTable(db, table), 'Empty Table Failed'),
      };
    case 'truncate':
      return {
        title: 'Truncate Table',
        itemName,
        itemType: 'table',
        confirmLabel: 'Truncate Table',
        description: `The table \`${table}\` will be emptied and its AUTO_INCREMENT counter will be reset.`,
        loader: ['Truncating table...', `Resetting table \`${db}\`.\`${table}\``],
        toast: `Table \`${table}\` truncated successfully`,
        steps: one(() => sqlTruncateTable(db, table), 'Truncate Table Failed'),
      };
    case 'drop':
      return {
        title: 'Drop Table',
        itemName,
        itemType: 'table structure and data',
        confirmLabel: 'Drop Table',
        description: `The table \`${table}\` and all of its schema definition and records will be permanently destroyed.`,
        loader: ['Dropping table...', `Permanently removing \`${db}\`.\`${table}\``],
        toast: `Table \`${table}\` dropped successfully`,
        steps: one(() => sqlDropTable(db, table), 'Drop Table Failed'),
      };
  }
}

export function dropDatabaseSpec(db: string): ConfirmSpec {
  return {
    title: 'Drop Database',
    itemName: db,
    itemType: 'database',
    confirmLabel: 'Drop Database',
    description: `The database \`${db}\` and all tables, views, and data inside will be permanently destroyed.`,
    loader: ['Dropping database...', `Permanently destroying \`${db}\``],
    toast: `Database \`${db}\` dropped successfully`,
    steps: one(() => sqlDropDatabase(db), 'Drop Database Failed'),
  };
}

/** The Objects tab's confirmation of an operation on the selected tables: one DROP for them all; emptying and
 *  truncating go table by table and stop at the first failure. */
export function objectsConfirmSpec(kind: TableConfirmKind, db: string, targets: string[]): ConfirmSpec {
  const n = targets.length;
  if (kind === 'drop') {
    return {
      title: n === 1 ? 'Drop Table' : `Drop ${n} Tables`,
      confirmLabel: n === 1 ? 'Drop Table' : `Drop ${n} Tables`,
      itemName: n === 1 ? `${targets[0]} (${db})` : `${n} tables: ${targets.join(', ')}`,
      itemType: 'table structure and data',
      description:
        'This will permanently delete the selected table(s) and all data inside. This action cannot be undone.',
      loader: ['Dropping table(s)...', `Permanently deleting ${n} table(s) from \`${db}\``],
      toast: `${n} table(s) dropped successfully`,
      steps: one(() => sqlDropTables(db, targets), 'Drop Table Failed'),
    };
  }
  const empty = kind === 'empty';
  const verb = empty ? 'Empty' : 'Truncate';
  return {
    title: n === 1 ? `${verb} Table` : `${verb} ${n} Tables`,
    itemName: n === 1 ? `${targets[0]} (${db})` : `${n} tables`,
    itemType: empty ? 'table rows' : 'table',
    confirmLabel: empty ? 'Delete All Rows' : 'Truncate Table',
    description: empty
      ? `All records from table ${targets.map((t) => `\`${t}\``).join(', ')} will be permanently deleted, but structure remains intact.`
      : 'The selected table(s) will be emptied and AUTO_INCREMENT counter reset.',
    loader: empty
      ? ['Emptying table rows...', `Deleting all records from ${n} table(s)`]
      : ['Truncating table(s)...', `Resetting ${n} table(s)`],
    toast: empty ? `Successfully emptied ${n} table(s)` : `Successfully truncated ${n} table(s)`,
    steps: () =>
      targets.map((t) => ({
        sql: empty ? sqlEmptyTable(db, t) : sqlTruncateTable(db, t),
        errorTitle: `${verb} Table Failed on \`${t}\``,
      })),
  };
}

/** What the rest of a table operation says where the tree and the Objects tab word it differently. */
export interface TableWording {
  confirm: (kind: TableConfirmKind, db: string, targets: string[]) => ConfirmSpec;
  /** The reason shown when a copy's data step fails without one. */
  copyDataFallback: string;
  renameLoader: (from: string, to: string) => string;
  /** The reason shown when a rename fails without one. */
  renameFallback: string;
  maintainLoader: (action: MaintenanceAction, db: string, targets: string[]) => [title: string, message: string];
  maintainToast: (action: MaintenanceAction, label: string) => string;
}

/** The name a maintenance run is shown under: the table, or how many there are. */
export const maintainLabel = (targets: string[]): string =>
  targets.length === 1 ? targets[0] : `${targets.length} Tables`;

export const TREE_WORDING: TableWording = {
  confirm: (kind, db, targets) => tableConfirmSpec(kind, db, targets[0]),
  copyDataFallback: 'Insert error',
  renameLoader: (from, to) => `Changing table name from \`${from}\` to \`${to}\``,
  renameFallback: 'Database error occurred',
  maintainLoader: (action, db, targets) => [`Running ${action} TABLE...`, `${db}.${targets[0]}`],
  maintainToast: (action, label) => `${action} TABLE \`${label}\` completed`,
};

export const OBJECTS_WORDING: TableWording = {
  confirm: objectsConfirmSpec,
  copyDataFallback: 'Copying data failed',
  renameLoader: (_from, to) => `Changing table name to \`${to}\``,
  renameFallback: 'Rename failed',
  maintainLoader: (action, db, targets) => [
    `Running ${action}...`,
    targets.length === 1 ? `${db}.${targets[0]}` : `Multiple Tables (${targets.length})`,
  ],
  maintainToast: (action, label) => `${action} completed on ${label}`,
};
