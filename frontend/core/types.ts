// Records shared by every feature area. Only shapes live here: defaults and normalisation of
// connection profiles belong to the connections area.

/** Engine ids as stored; readers also meet the aliases of core/engines.ts ("postgresql", "sqlserver", "mongo" …). */
import type { EngineId } from './engines';

export type { EngineId };

/**
 * The profile fields that hold secrets (a connection URI may embed credentials): left out of backups
 * without secrets, of the saved workspace session and of anything stored locally.
 */
export const SECRET_FIELDS = ['password', 'sshPassword', 'sshPrivateKey', 'sshPassphrase', 'uri'] as const;

/** One saved connection: a database server, a SQLite file or an SSH/SFTP server entry. */
export interface ConnectionProfile {
  id?: string;
  name?: string;
  type?: EngineId | string;
  group?: string;
  environment?: 'local' | 'development' | 'staging' | 'production' | string;
  host?: string;
  port?: number;
  user?: string;
  password?: string;
  database?: string;
  filePath?: string;
  uri?: string;
  authSource?: string;
  ssl?: boolean;
  useSsh?: boolean;
  sshHost?: string;
  sshPort?: number;
  sshUsername?: string;
  sshPassword?: string;
  sshPrivateKey?: string;
  sshPassphrase?: string;
  isSshOnly?: boolean;
  /** Which secret fields the service holds for this profile (it never sends their values). */
  savedSecrets?: string[];
  /** Set by the service on a listed profile whose saved secrets the desktop keyring has not given yet. */
  secretsPending?: boolean;
}

/** The service's usual reply: `success`, `error` and the call's own fields. */
export interface ApiResult {
  success?: boolean;
  error?: string;
  [field: string]: unknown;
}

export interface ConnectionTestResult extends ApiResult {
  message?: string;
  version?: string;
}

export interface NavicatMigrationResult extends ApiResult {
  importedCount?: number;
  connections?: ConnectionProfile[];
}

// ---- Schema records ----

export interface TableSummary {
  name: string;
  /** null: the service has no count it can stand by. */
  rows?: number | null;
  dataLength?: number;
  engine?: string;
  collation?: string;
  comment?: string;
}

export interface NamedObject {
  name: string;
}

export interface SchemaObjects extends ApiResult {
  tables?: TableSummary[];
  views?: NamedObject[];
  functions?: NamedObject[];
  procedures?: NamedObject[];
}

export interface ColumnInfo {
  id?: string;
  name: string;
  type?: string;
  dataType?: string;
  length?: string | number | null;
  numericScale?: string | number | null;
  decimals?: string | number | null;
  nullable?: boolean;
  isNullable?: boolean;
  notNull?: boolean;
  primaryKey?: boolean;
  isPrimaryKey?: boolean;
  defaultValue?: string | number | null;
  autoIncrement?: boolean;
  isAutoIncrement?: boolean;
  extra?: string;
  key?: string;
  comment?: string;
}

export interface IndexRow {
  Key_name: string;
  Column_name: string;
  Non_unique: number;
  Index_type?: string;
  Comment?: string;
  Index_comment?: string;
}

export interface TableStructure extends ApiResult {
  columns?: ColumnInfo[];
  indexes?: IndexRow[];
  ddl?: string;
}

export interface DdlResult extends ApiResult {
  ddl?: string;
}

export interface Relationship {
  fromTable: string;
  fromColumn: string;
  toTable?: string;
  toColumn?: string;
  constraintName?: string;
}

export interface FullSchema extends ApiResult {
  tables?: Record<string, ColumnInfo[]>;
  relationships?: Relationship[];
}

export interface SchemaDifference {
  id: string;
  destructive: boolean;
  sql: string;
  [field: string]: unknown;
}

export interface SchemaDiffResult {
  differences: SchemaDifference[];
  stats?: Record<string, unknown>;
}

// ---- Queries ----

export interface QueryRequest {
  connection: ConnectionProfile;
  database?: string;
  sql: string;
}

export interface QueryField {
  name: string;
  columnType?: string;
  /** The schema and table the column was read from, as the engine resolved them (PostgreSQL). */
  schema?: string;
  table?: string;
}

export type Row = Record<string, unknown>;

export interface QueryResultSet {
  type?: string;
  rows?: Row[];
  fields?: QueryField[];
  affectedRows?: number;
  totalRows?: number;
  duration?: number;
}

export interface StatementReport {
  query: string;
  message?: string;
  queryTime?: string;
  durationMs?: number;
  success?: boolean;
}

export interface QuerySummary {
  processedQuery?: number | string;
  startTime?: string;
  success?: number | string;
  endTime?: string;
  error?: number;
  elapsedTime?: string;
  statements?: StatementReport[];
}

export interface QueryResult extends ApiResult {
  type?: string;
  rows?: Row[];
  fields?: QueryField[];
  totalRows?: number;
  affectedRows?: number;
  /** A refused one-row write: how many rows its key reached (0, or more than one). */
  matchedRows?: number;
  duration?: number;
  durationMs?: number;
  results?: QueryResultSet[];
  summary?: QuerySummary;
  /** Runs in a query tab's own session: whether a transaction is open on it after the run. */
  inTransaction?: boolean;
  /** The tab's session was lost (the server ended it, or it was closed unused); the next run opens a new one. */
  sessionEnded?: boolean;
}

export interface ExplainResult extends ApiResult {
  plan?: unknown;
}

export interface SavedQuery {
  id?: string;
  name: string;
  sql: string;
  database?: string;
  connectionId?: string;
  createdAt?: string;
  updatedAt?: string;
}

// ---- Jobs and transfer ----

export interface DumpOptions {
  addDropTable: boolean;
  lockTables: boolean;
  completeInserts: boolean;
  disableForeignKeyChecks: boolean;
  encoding: string;
}

export interface ExecuteSqlOptions {
  continueOnError: boolean;
  runMultipleQueries: boolean;
  setAutocommitZero: boolean;
  encoding: string;
}

export interface JobFileResult {
  filename?: string;
  base64?: string;
  contentType?: string;
  /** Where the file is fetched: "/api/jobs/<id>/download". */
  download?: string;
  size?: number;
}

export interface JobStatus {
  status: 'running' | 'completed' | 'failed' | 'stopped' | string;
  percent?: number;
  isPaused?: boolean;
  elapsedTime?: string;
  message?: string;
  logs?: string[];
  queries?: number;
  processed?: number;
  errorsCount?: number;
  tablesCount?: number;
  processedTables?: number;
  currentRows?: number;
  totalRows?: number;
  currentTable?: string;
  /** A script file's bytes read so far and its size (Execute SQL File from a file). */
  bytesRead?: number;
  bytesTotal?: number;
  error?: string;
  result?: JobFileResult;
}

export type ExportFormat = 'xlsx' | 'csv' | 'txt' | 'json' | string;

// ---- Servers, remote hosts, NoSQL, HTTP, schedules, audit ----

export interface ServerProcess {
  id: number | string;
  user?: string;
  host?: string;
  db?: string | null;
  command?: string;
  time?: number;
  state?: string | null;
  info?: string | null;
}

export interface AdvisorReport extends ApiResult {
  fragmentation?: Row[];
  missingIndexes?: Row[];
  security?: Row[];
  variables?: Row[];
}

export interface SftpFileEntry {
  name: string;
  path: string;
  isDir: boolean;
  size?: number;
  permissions?: string;
  octalPerm?: string;
  modTime?: string;
}

export interface SftpTransferStatus extends ApiResult {
  status?: string;
  percent?: number;
  transferredBytes?: number;
  totalBytes?: number;
  currentFile?: string;
}

export interface ApiExecuteRequest {
  url: string;
  method: string;
  headers?: Record<string, string>;
  queryParams?: Record<string, string>;
  body?: string;
  bodyType?: 'none' | 'json' | 'x-www-form-urlencoded' | 'raw' | 'form-data' | 'binary' | string;
  /** form-data parts; a file part carries its bytes in Base64. */
  formData?: {
    key: string;
    type: 'text' | 'file';
    value?: string;
    fileName?: string;
    contentType?: string;
    contentBase64?: string;
  }[];
  /** The bytes of a binary body in Base64, and their type. */
  bodyBase64?: string;
  contentType?: string;
  authType?: string;
  authBearer?: string;
  authBasicUser?: string;
  authBasicPass?: string;
  apiKeyHeader?: string;
  apiKeyValue?: string;
  apiKeyType?: string;
  timeoutMs?: number;
  insecureSSL?: boolean;
  followRedirects?: boolean;
}

export interface ApiExecuteResponse extends ApiResult {
  status?: number;
  statusText?: string;
  headers?: Record<string, string[]>;
  body?: string;
  /** The bytes as received, when `body` (the text, decoded by its charset) is not them exactly. */
  bodyBase64?: string;
  /** The bytes are not text: `body` holds only the first of them, as text. */
  bodyBinary?: boolean;
  contentType?: string;
  timeMs?: number;
  sizeBytes?: number;
}

export interface RedisKeyEntry {
  key: string;
  type: 'string' | 'hash' | 'list' | 'set' | 'zset' | string;
  ttl: number;
  /** The name is not UTF-8 text: `key` shows it escaped and `keyHex` holds its bytes. */
  binary?: boolean;
  keyHex?: string;
}

export interface BackupSchedule {
  id?: string;
  name: string;
  connectionId: string;
  connectionName?: string;
  database: string;
  cronExpression: string;
  enabled: boolean;
  format: 'sql.gz' | 'sql' | string;
  storageTarget: 'local' | string;
  localPath: string;
  lastStatus?: 'success' | 'failed' | string;
}

export interface BackupHistoryEntry {
  id: string;
  finishedAt: string;
  jobName: string;
  database: string;
  status: string;
  durationMs: number;
  fileSize: number;
}

export type AuditStatus = 'SUCCESS' | 'BLOCKED' | 'FAILED';

export interface AuditRecord {
  id?: string;
  timestamp?: string;
  category: string;
  action: string;
  query?: string;
  target?: string;
  database?: string;
  connection?: string;
  user?: string;
  status: AuditStatus | string;
  durationMs?: number;
  details?: string;
}

export interface AuditLogFile {
  name: string;
  size: number;
  modifiedAt: string;
}

// ---- Host records ----

export interface OpenFilePayload {
  path: string;
  content: string;
}

export interface UpdateInfo {
  version: string;
  notes?: string | null;
}

export interface TrayConnectionItem {
  id: string;
  name: string;
}
