import type {
  ApiResult, ColumnInfo, ConnectionProfile, DdlResult, FullSchema, SchemaDiffResult, SchemaObjects, TableStructure,
} from '../types';
import { post } from './request';

export interface DatabasesReply extends ApiResult {
  databases?: string[];
}

export interface SchemaDiffReply extends ApiResult {
  diff?: SchemaDiffResult;
}

export interface SchemaSyncReply extends ApiResult {
  executedCount?: number;
}

export const schemaApi = {
  getDatabases: (profile: ConnectionProfile) => post<DatabasesReply>('/databases', profile),
  getSchemaObjects: (connection: ConnectionProfile, database: string) =>
    post<SchemaObjects>('/schema/objects', { connection, database }),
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
    database: string, tableName: string, columns: unknown[], engine?: string, charset?: string, indexes?: unknown[],
  ) => post<DdlResult>('/ddl/create-preview', { database, tableName, columns, engine, charset, indexes }),
  previewAlterTable: (
    database: string, tableName: string,
    originalColumns: (ColumnInfo | unknown)[], updatedColumns: unknown[],
    originalIndexes?: unknown[], updatedIndexes?: unknown[],
  ) => post<DdlResult>('/ddl/alter-preview', {
    database, tableName, originalColumns, updatedColumns, originalIndexes, updatedIndexes,
  }),
  executeDDL: (connection: ConnectionProfile, ddl: string) => post<ApiResult>('/ddl/execute', { connection, ddl }),
  compareDatabaseSchemas: (
    sourceConnection: ConnectionProfile, sourceDatabase: string,
    targetConnection: ConnectionProfile, targetDatabase: string,
  ) => post<SchemaDiffReply>('/schema/diff', { sourceConnection, sourceDatabase, targetConnection, targetDatabase }),
  executeSchemaSync: (targetConnection: ConnectionProfile, targetDatabase: string, statements: string[]) =>
    post<SchemaSyncReply>('/schema/sync', { targetConnection, targetDatabase, statements }),
};
