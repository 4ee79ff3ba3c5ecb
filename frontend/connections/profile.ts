// Connection profiles: the engine table, the rules applied when the user switches engines,
// and the shapes a profile takes when it is saved or tested.
import type { ConnectionForm, ConnectionProfile } from './types';
import {
  SECRET_FIELDS,
  CONNECTION_ENGINE_IDS,
  DEFAULT_ENGINE_ID,
  engineById,
  engineOf,
  type ConnectionEngineId,
  type EngineInfo,
} from './deps';

export type { ConnectionForm, ConnectionProfile } from './types';

export type EngineId = ConnectionEngineId;

/** A database engine of the connection dialog (SSH entries have a dialog of their own). */
export type ConnectionEngine = EngineInfo & { id: EngineId };

/** The engines in the order of the engine picker. */
export const CONNECTION_ENGINES: readonly ConnectionEngine[] = CONNECTION_ENGINE_IDS.map(
  (id) => engineById(id) as ConnectionEngine,
);

/** The engine a stored type names (any alias, any case), or null when it names none or an SSH entry. */
export function readEngineId(type: unknown): EngineId | null {
  const engine = engineOf(type);
  return engine && engine.kind !== 'ssh' ? (engine.id as EngineId) : null;
}

/** The engine the connection dialog starts on: unknown and missing types read as MySQL. */
export function engineOfProfile(profile: Pick<ConnectionProfile, 'type'> | null | undefined): EngineId {
  return readEngineId(profile?.type) ?? (DEFAULT_ENGINE_ID as EngineId);
}

export function getEngine(id: EngineId): ConnectionEngine {
  return CONNECTION_ENGINES.find((e) => e.id === id) ?? CONNECTION_ENGINES[0];
}

/** The label shown for a stored type (aliases included), or null for SSH entries and unknown types. */
export function engineLabel(type: unknown): string | null {
  const id = readEngineId(type);
  return id ? getEngine(id).label : null;
}

export function isDefaultNamed(name: unknown): boolean {
  return typeof name === 'string' && (name === 'LOCAL' || name.startsWith('Local '));
}

/** The default ports of the server engines: a port still on another engine's default follows a switch. */
const SERVER_PORTS = CONNECTION_ENGINES.flatMap((e) => (e.defaultPort === null ? [] : [e.defaultPort]));

/** The default users of the server engines: a user still on another engine's default follows a switch. */
const SERVER_USERS = CONNECTION_ENGINES.flatMap((e) => (e.fileBased || e.defaultUser === '' ? [] : [e.defaultUser]));

function text(value: unknown): string {
  if (value === undefined || value === null) return '';
  return String(value);
}

/** The port as a number, or the fallback when it is not a positive-or-negative number or is zero. */
export function portNumber(value: unknown, fallback: number): number {
  const s = text(value).trim();
  if (s === '') return fallback;
  const n = Number(s);
  if (!Number.isFinite(n) || n === 0) return fallback;
  return n;
}

/** A file on this machine starts as a local profile; a server as a development one. */
function defaultEnvironment(engine: EngineId): string {
  return getEngine(engine).fileBased ? 'local' : 'development';
}

/** Rewrites a profile for a newly picked engine; fields the rules do not name stay as they were. */
export function switchProfileEngine<T extends ConnectionForm>(profile: T, engine: EngineId): T {
  const e = getEngine(engine);
  const next: T = { ...profile, type: engine };

  if (e.defaultPort !== null) {
    const own = e.defaultPort;
    const raw = text(profile.port).trim();
    const n = raw === '' ? 0 : Number(raw);
    const foreignDefault = SERVER_PORTS.some((p) => p !== own && p === n);
    if (raw === '' || n === 0 || foreignDefault) next.port = own;
  }

  // A file's profile keeps its login and database fields as they are: the file path lives in them.
  if (!e.fileBased) {
    const user = text(profile.user);
    const database = text(profile.database);
    if (e.resetsLoginOnSwitch) {
      next.user = e.defaultUser;
      next.database = e.defaultDatabase;
    } else {
      const foreignUser = SERVER_USERS.some((u) => u !== e.defaultUser && u === user);
      if (foreignUser || (user === '' && !e.userOptional)) next.user = e.defaultUser;
      if (database === '') next.database = e.defaultDatabase;
    }
    if (e.defaultAuthSource !== null && text(profile.authSource) === '') next.authSource = e.defaultAuthSource;
  }

  if (isDefaultNamed(profile.name)) next.name = e.defaultName;
  if (text(profile.environment) === '') next.environment = defaultEnvironment(engine);
  return next;
}

/** The profile handed to the save: numeric port, per-engine database defaults, never an SSH-only entry. */
export function normalizeProfileForSave(form: ConnectionForm, engine: EngineId): ConnectionProfile {
  const e = getEngine(engine);
  const out: ConnectionForm = { ...form, type: engine, isSshOnly: false };
  if (e.fileBased) {
    out.database = e.defaultDatabase;
    out.filePath = text(form.filePath) !== '' ? form.filePath : text(form.database);
  } else {
    out.port = portNumber(form.port, e.defaultPort ?? 3306);
    if (text(form.database) === '' && e.defaultDatabase !== '') out.database = e.defaultDatabase;
    if (e.defaultAuthSource !== null && text(form.authSource) === '') out.authSource = e.defaultAuthSource;
  }
  if (text(form.environment) === '') out.environment = defaultEnvironment(engine);
  // A file's form keeps its port field as it is; every server engine has a number by now.
  return out as ConnectionProfile;
}

/** The body of a test request: engine type, numeric port (3306 for a file) and the file path. */
export function normalizeProfileForTest(form: ConnectionForm, engine: EngineId): ConnectionProfile {
  const fallback = getEngine(engine).defaultPort ?? 3306;
  const body: ConnectionForm = {
    ...form,
    type: engine,
    port: portNumber(form.port, fallback),
    filePath: text(form.filePath) !== '' ? form.filePath : text(form.database),
  };
  // The SSH port goes as the form holds it; the service reads ports sent as text too.
  return body as ConnectionProfile;
}

/** Tells an SSH/SFTP server entry from a database connection. */
export function isSshServerEntry(profile: ConnectionForm | null | undefined): boolean {
  if (!profile) return false;
  if (profile.type === 'ssh' || profile.isSshOnly === true) return true;
  if (engineOf(profile.type)?.kind === 'sql') return false;
  if (!profile.useSsh || text(profile.database) !== '') return false;
  const name = text(profile.name).toLowerCase();
  return (
    text(profile.sshHost) === text(profile.host) ||
    Number(text(profile.port)) === 22 ||
    name.includes('proxy') ||
    name.includes('ssh server')
  );
}

export { SECRET_FIELDS };

export function stripSecrets<T extends ConnectionForm>(profile: T): T {
  const copy: T = { ...profile };
  for (const field of SECRET_FIELDS) delete copy[field];
  return copy;
}

/** Whether the service holds a secret for this field of the profile (it never sends the value). */
export function hasSavedSecret(
  profile: { savedSecrets?: string[] } | null | undefined,
  field: (typeof SECRET_FIELDS)[number],
): boolean {
  return Array.isArray(profile?.savedSecrets) && profile.savedSecrets.includes(field);
}

/** The key of a profile where one is needed without a saved id: its id, else its name. */
export function profileKey(profile: ConnectionForm): string {
  return text(profile.id) !== '' ? text(profile.id) : text(profile.name);
}

/** Distinct trimmed non-empty group names, in the order they first occur. */
export function existingGroupsOf(connections: readonly ConnectionForm[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const c of connections) {
    const g = text(c.group).trim();
    if (g !== '' && !seen.has(g)) {
      seen.add(g);
      out.push(g);
    }
  }
  return out;
}
