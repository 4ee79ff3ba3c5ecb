// What each confirmed database and table operation of the tree says and runs: the texts of
// its confirmation, loader, toast and error, and the statement it sends.

import { sqlDropDatabase, sqlDropTable, sqlEmptyTable, sqlTruncateTable } from '../sql';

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

export interface ConfirmSpec {
  title: string;
  itemName: string;
  itemType: string;
  confirmLabel: string;
  description: string;
  loader: [title: string, message: string];
  toast: string;
  errorTitle: string;
  sql: () => string;
}

export type TableConfirmKind = 'empty' | 'truncate' | 'drop';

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
        errorTitle: 'Empty Table Failed',
        sql: () => sqlEmptyTable(db, table),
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
        errorTitle: 'Truncate Table Failed',
        sql: () => sqlTruncateTable(db, table),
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
        errorTitle: 'Drop Table Failed',
        sql: () => sqlDropTable(db, table),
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
    errorTitle: 'Drop Database Failed',
    sql: () => sqlDropDatabase(db),
  };
}
