// The one description of every engine the workspace knows: how stored types name it, what kind of
// store it is, and how the connection dialog, the schema tree, SQL escaping and the SQL lexer show
// or read it. A new engine is one entry here; readers never keep tables of their own.

/** Engine ids as stored on profiles. */
export type EngineId = 'mysql' | 'postgres' | 'sqlite' | 'mssql' | 'mongodb' | 'redis' | 'ssh';

export type EngineKind = 'sql' | 'key-value' | 'document' | 'ssh';

/** The lexical family that reads an engine's SQL (quoting, comments, escapes). */
export type SqlFamily = 'mysql' | 'postgres' | 'sqlite' | 'mssql' | 'generic';

/** Line icons by name; the tree maps them to its icon set. */
export type EngineIcon = 'server' | 'database' | 'hard-drive' | 'layers' | 'zap' | 'terminal';

export interface EngineInfo {
  id: EngineId;
  /** Every stored type that means this engine, the id included; compared without regard to case. */
  aliases: readonly string[];
  kind: EngineKind;
  label: string;
  /** The engine's colour in the connection dialog. */
  color: string;
  /** The colour of the engine's icon in the schema tree. */
  treeColor: string;
  icon: EngineIcon;
  /** The badge beside a connection's name in the tree; null shows none. */
  badge: string | null;
  defaultPort: number | null;
  defaultUser: string;
  defaultDatabase: string;
  /** The name a new profile of this engine starts with. */
  defaultName: string;
  placeholders: { user: string; database: string };
  /** The label of the SSL check box in the dialog; null where the dialog offers none. */
  sslLabel: string | null;
  /** Where a backslash in a string literal is an escape character (the MySQL family). */
  backslashEscapes: boolean;
  sqlFamily: SqlFamily;
  /** A profile names a file on this machine, not a server: no port, no login, and its database is always
   *  `defaultDatabase` (the file's own schema). */
  fileBased: boolean;
  /** The file name extensions (without the dot) a file-based engine's databases carry, as the file
   *  choosers offer them; empty for a server. */
  fileExtensions: readonly string[];
  /** The login's user may be left empty. */
  userOptional: boolean;
  /** A switch to this engine always puts its default user and database in: another engine's values mean
   *  nothing here. */
  resetsLoginOnSwitch: boolean;
  /** The authentication database a profile starts with; null where the engine has none. */
  defaultAuthSource: string | null;
  /** Who writes the table designer's DDL: the service's writer for this engine ('engine', sent as the dialect),
   *  the front end's own MySQL form ('front-end', sent without a dialect), or nobody (null: the designer says
   *  it is not available rather than offer another engine's DDL). */
  tableDdl: 'engine' | 'front-end' | null;
  /** An UPDATE may end with `LIMIT 1` (as the service runs it for this engine). */
  updateLimit: boolean;
}

/** The database engines in the order of the connection dialog's engine picker. */
export const CONNECTION_ENGINE_IDS = ['mysql', 'postgres', 'sqlite', 'mssql', 'mongodb', 'redis'] as const;
export type ConnectionEngineId = (typeof CONNECTION_ENGINE_IDS)[number];

export const ENGINES: readonly EngineInfo[] = [
  {
    id: 'mysql',
    aliases: ['mysql', 'mariadb'],
    kind: 'sql',
    label: 'MySQL',
    color: '#00758f',
    treeColor: '#0969da',
    icon: 'server',
    badge: null,
    defaultPort: 3306,
    defaultUser: 'root',
    defaultDatabase: '',
    defaultName: 'LOCAL',
    placeholders: { user: 'root', database: 'e.g. dwh_bpr' },
    sslLabel: null,
    backslashEscapes: true,
    sqlFamily: 'mysql',
    fileBased: false,
    fileExtensions: [],
    userOptional: false,
    resetsLoginOnSwitch: false,
    defaultAuthSource: null,
    tableDdl: 'front-end',
    updateLimit: true,
  },
  {
    id: 'postgres',
    aliases: ['postgres', 'postgresql'],
    kind: 'sql',
    label: 'PostgreSQL',
    color: '#336791',
    treeColor: '#336791',
    icon: 'database',
    badge: 'POSTGRES',
    defaultPort: 5432,
    defaultUser: 'postgres',
    defaultDatabase: 'postgres',
    defaultName: 'Local Postgres',
    placeholders: { user: 'postgres', database: 'postgres' },
    sslLabel: 'Enable SSL mode (required for Neon / Supabase / Cloud Postgres)',
    backslashEscapes: false,
    sqlFamily: 'postgres',
    fileBased: false,
    fileExtensions: [],
    userOptional: false,
    resetsLoginOnSwitch: false,
    defaultAuthSource: null,
    tableDdl: 'engine',
    updateLimit: true,
  },
  {
    id: 'sqlite',
    aliases: ['sqlite', 'sqlite3'],
    kind: 'sql',
    label: 'SQLite',
    color: '#003b57',
    treeColor: '#0969da',
    icon: 'hard-drive',
    badge: 'SQLITE',
    defaultPort: null,
    defaultUser: '',
    defaultDatabase: 'main',
    defaultName: 'Local SQLite',
    placeholders: { user: 'root', database: 'e.g. dwh_bpr' },
    sslLabel: null,
    backslashEscapes: false,
    sqlFamily: 'sqlite',
    fileBased: true,
    fileExtensions: ['db', 'sqlite', 'sqlite3', 'db3'],
    userOptional: true,
    resetsLoginOnSwitch: false,
    defaultAuthSource: null,
    tableDdl: 'engine',
    updateLimit: true,
  },
  {
    id: 'mssql',
    aliases: ['mssql', 'sqlserver'],
    kind: 'sql',
    label: 'SQL Server',
    color: '#cc292b',
    treeColor: '#c43118',
    icon: 'server',
    badge: 'MSSQL',
    defaultPort: 1433,
    defaultUser: 'sa',
    defaultDatabase: 'master',
    defaultName: 'Local MSSQL',
    placeholders: { user: 'sa', database: 'master' },
    sslLabel: 'Enable SSL Encryption (TrustServerCertificate)',
    backslashEscapes: false,
    sqlFamily: 'mssql',
    fileBased: false,
    fileExtensions: [],
    userOptional: false,
    resetsLoginOnSwitch: false,
    defaultAuthSource: null,
    tableDdl: null,
    updateLimit: false,
  },
  {
    id: 'mongodb',
    aliases: ['mongodb', 'mongo'],
    kind: 'document',
    label: 'MongoDB',
    color: '#13aa52',
    treeColor: '#10b981',
    icon: 'layers',
    badge: 'MONGO',
    defaultPort: 27017,
    defaultUser: 'admin',
    defaultDatabase: 'admin',
    defaultName: 'Local MongoDB',
    placeholders: { user: 'admin', database: 'admin' },
    sslLabel: 'Enable TLS/SSL (Required for MongoDB Atlas)',
    backslashEscapes: false,
    sqlFamily: 'generic',
    fileBased: false,
    fileExtensions: [],
    userOptional: true,
    resetsLoginOnSwitch: false,
    defaultAuthSource: 'admin',
    tableDdl: null,
    updateLimit: true,
  },
  {
    id: 'redis',
    aliases: ['redis'],
    kind: 'key-value',
    label: 'Redis',
    color: '#dc2626',
    treeColor: '#dc2626',
    icon: 'zap',
    badge: 'REDIS',
    defaultPort: 6379,
    defaultUser: '',
    defaultDatabase: '0',
    defaultName: 'Local Redis',
    placeholders: { user: 'default (optional)', database: '0' },
    sslLabel: null,
    backslashEscapes: false,
    sqlFamily: 'generic',
    fileBased: false,
    fileExtensions: [],
    userOptional: true,
    resetsLoginOnSwitch: true,
    defaultAuthSource: null,
    tableDdl: null,
    updateLimit: true,
  },
  {
    id: 'ssh',
    aliases: ['ssh'],
    kind: 'ssh',
    label: 'SSH',
    color: '#d97706',
    treeColor: '#d97706',
    icon: 'terminal',
    badge: null,
    defaultPort: 22,
    defaultUser: '',
    defaultDatabase: '',
    defaultName: '',
    placeholders: { user: 'root or ubuntu', database: '' },
    sslLabel: null,
    backslashEscapes: false,
    sqlFamily: 'generic',
    fileBased: false,
    fileExtensions: [],
    userOptional: false,
    resetsLoginOnSwitch: false,
    defaultAuthSource: null,
    tableDdl: null,
    updateLimit: true,
  },
];

const BY_ALIAS: ReadonlyMap<string, EngineInfo> = new Map(
  ENGINES.flatMap((e) => e.aliases.map((a) => [a, e] as const)),
);

/** The engine a stored type names (any alias, any case), or null when it names none. */
export function engineOf(type: unknown): EngineInfo | null {
  if (typeof type !== 'string') return null;
  return BY_ALIAS.get(type.toLowerCase()) ?? null;
}

/** The engine of a known id. */
export function engineById(id: EngineId): EngineInfo {
  return ENGINES.find((e) => e.id === id) ?? ENGINES[0];
}

/** The engine a profile with no type or an unknown one is read as: the form the front end writes its SQL in. */
export const DEFAULT_ENGINE_ID: EngineId = 'mysql';

/** The engine of a stored type, the default engine where the type names none. */
export function engineOrDefault(type: unknown): EngineInfo {
  return engineOf(type) ?? engineById(DEFAULT_ENGINE_ID);
}

/** The lexical family of a stored type; unknown types read as generic SQL. */
export function sqlFamilyOfType(type: unknown): SqlFamily {
  return engineOf(type)?.sqlFamily ?? 'generic';
}
