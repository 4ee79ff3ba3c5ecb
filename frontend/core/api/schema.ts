import type {
  ApiResult,
  ColumnInfo,
  ConnectionProfile,
  DdlResult,
  FullSchema,
  SchemaDiffResult,
  SchemaObjects,
  TableStructure,
} from '../types';
import { post } from './request';
import { requestJson } from '../transport';
import { SharedReads } from './sharedRead';

// One request per connection and database while it runs; the key is the request's own body.
const objectReads = new SharedReads<SchemaObjects>();

// The names-only reads running, by the body of the whole list of the same connection and database.
// The tree draws its rows from the names; a whole list of the same database (the workspace's, with
// sizes and counts) is received meanwhile but read and parsed only once the names are in and a frame
// has drawn them, so a large list's parsing never stands in front of the first rows.
const namesRunning = new Map<string, Promise<unknown>>();

/** The next frame's end, or at most a tenth of a second when no frame comes (a hidden page). */
function afterFrame(): Promise<void> {
  return new Promise((resolve) => {
    const cap = setTimeout(resolve, 100);
    if (typeof requestAnimationFrame !== 'function') return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(cap);
        resolve();
      }, 0),
    );
  });
}

function namesDrawn(wholeBody: string): Promise<void> {
  const names = namesRunning.get(wholeBody);
  return names ? names.then(afterFrame, afterFrame) : Promise.resolve();
}

export interface DatabasesReply extends ApiResult {
  databases?: string[];
}

export interface SchemaObjectsOptions {
  namesOnly?: boolean;
}

export interface SchemaDiffReply extends ApiResult {
  diff?: SchemaDiffResult;
}

/** Extra keys of the preview calls: the connection's engine (`dialect`) and a new table's options. */
export interface DdlPreviewExtra {
  dialect?: string;
  collation?: string;
  autoIncrementStart?: string;
  tableComment?: string;
}

export interface DdlExecuteExtra {
  database?: string;
  routineName?: string;
  routineType?: 'PROCEDURE' | 'FUNCTION';
}

export interface SchemaSyncReply extends ApiResult {
  executedCount?: number;
}

export const schemaApi = {
  getDatabases: (profile: ConnectionProfile) => post<DatabasesReply>('/databases', profile),
  /**
   * A database's tables, views and routines. With `namesOnly` each entry carries its name alone: the
   * server reads those from its catalogue without opening every table (no row counts or sizes), so a
   * list that only needs names (the tree, completion) is much faster on a database of many tables.
   */
  getSchemaObjects: (connection: ConnectionProfile, database: string, options?: SchemaObjectsOptions) => {
    const whole = JSON.stringify({ connection, database });
    if (!options?.namesOnly)
      return objectReads.read(whole, () =>
        requestJson<SchemaObjects>('/schema/objects', {
          method: 'POST',
          body: whole,
          readAfter: () => namesDrawn(whole),
        }),
      );
    const body = JSON.stringify({ connection, database, namesOnly: true });
    const names = objectReads.read(body, () => requestJson<SchemaObjects>('/schema/objects', { method: 'POST', body }));
    if (namesRunning.get(whole) !== names) {
      namesRunning.set(whole, names);
      const done = () => {
        if (namesRunning.get(whole) === names) namesRunning.delete(whole);
      };
      names.then(done, done);
    }
    return names;
  },
  getTableStructure: (connection: ConnectionProfile, database: string, tableName: string) =>
    post<TableStructure>('/schema/table/structure', { connection, database, tableName }),
  getViewDDL: (connection: ConnectionProfile, database: string, viewName: string) =>
    post<DdlResult>('/schema/view/ddl', { connection, database, viewName }),
  getRoutineDDL: (connection: ConnectionProfile, database: string, routineName: string, routineType: string) =>
    post<DdlResult>('/schema/routine/ddl', { connection, database, routineName, routineType }),
  getDatabaseFullSchema: (connection: ConnectionProfile, database: string) =>
    post<FullSchema>('/schema/full', { connection, database }),
  getDatabaseRelationships: (connection: ConnectionProfile, database: string) =>
    post<FullSchema>('/schema/relationships', { connection, database }),
  previewCreateTable: (
    database: string,
    tableName: string,
    columns: unknown[],
    engine?: string,
    charset?: string,
    indexes?: unknown[],
    extra?: DdlPreviewExtra,
  ) => post<DdlResult>('/ddl/create-preview', { ...extra, database, tableName, columns, engine, charset, indexes }),
  previewAlterTable: (
    database: string,
    tableName: string,
    originalColumns: (ColumnInfo | unknown)[],
    updatedColumns: unknown[],
    originalIndexes?: unknown[],
    updatedIndexes?: unknown[],
    extra?: DdlPreviewExtra,
  ) =>
    post<DdlResult>('/ddl/alter-preview', {
      ...extra,
      database,
      tableName,
      originalColumns,
      updatedColumns,
      originalIndexes,
      updatedIndexes,
    }),
  /** `extra.database` runs the text in that database; `routineName`/`routineType` make the service
   * re-read the routine first and run its old definition again when the new text fails. */
  executeDDL: (connection: ConnectionProfile, ddl: string, extra?: DdlExecuteExtra) =>
    post<ApiResult>('/ddl/execute', { ...extra, connection, ddl }),
  compareDatabaseSchemas: (
    sourceConnection: ConnectionProfile,
    sourceDatabase: string,
    targetConnection: ConnectionProfile,
    targetDatabase: string,
  ) => post<SchemaDiffReply>('/schema/diff', { sourceConnection, sourceDatabase, targetConnection, targetDatabase }),
  executeSchemaSync: (targetConnection: ConnectionProfile, targetDatabase: string, statements: string[]) =>
    post<SchemaSyncReply>('/schema/sync', { targetConnection, targetDatabase, statements }),
};
