// @vitest-environment node
// The page's engine table and the service's registry entries each keep the facts both sides use (names,
// aliases, labels, default port and database): the page's table is the source for the page, the entries
// (service/src/db/<engine>/<engine>_engine.cpp, and the engines the service names without sessions in
// engine_registry.cpp) the source for the service. This test reads the entries and holds the two lists
// equal, so a fact changed on one side alone fails here.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { ENGINES } from './engines';

interface SharedFacts {
  id: string;
  aliases: string[];
  label: string;
  defaultPort: number | null;
  defaultDatabase: string;
}

const DB_SOURCES = fileURLToPath(new URL('../../service/src/db', import.meta.url));

const strings = (list: string) => [...list.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);

/** The shared facts an engine's `<name>_engine()` sets; a fact it sets in another form fails loudly. */
export function readEngineEntry(source: string): SharedFacts {
  const field = (name: string) => new RegExp(`\\be\\.${name}\\s*=\\s*([^;]*);`).exec(source)?.[1]?.trim();
  const id = field('id');
  const label = field('label');
  if (!id || !label || !/^"[^"]*"$/.test(id) || !/^"[^"]*"$/.test(label)) {
    throw new Error('an engine entry sets its id and label as plain strings');
  }
  const aliases = field('aliases');
  const port = field('default_port') ?? '0';
  const database = field('default_database') ?? '""';
  if (!/^\d+$/.test(port)) throw new Error(`default_port is not a number: ${port}`);
  return {
    id: strings(id)[0],
    aliases: [strings(id)[0], ...(aliases ? strings(aliases) : [])],
    label: strings(label)[0],
    defaultPort: Number(port) === 0 ? null : Number(port),
    defaultDatabase: strings(database)[0] ?? '',
  };
}

/** The engines the registry lists without sessions: `unavailable_engine(id, {aliases}, label, port, database, …)`. */
export function readUnavailableEngines(source: string): SharedFacts[] {
  const calls = [
    ...source.matchAll(/unavailable_engine\(\s*"([^"]+)",\s*\{([^}]*)\},\s*"([^"]+)",\s*(\d+),\s*"([^"]*)"/g),
  ];
  return calls.map(([, id, aliases, label, port, database]) => ({
    id,
    aliases: [id, ...strings(aliases)],
    label,
    defaultPort: Number(port) === 0 ? null : Number(port),
    defaultDatabase: database,
  }));
}

function serviceEngines(): SharedFacts[] {
  const entries = readdirSync(DB_SOURCES, { withFileTypes: true })
    .filter((d) => d.isDirectory())
    .flatMap((d) =>
      readdirSync(join(DB_SOURCES, d.name))
        .filter((f) => f.endsWith('_engine.cpp'))
        .map((f) => readEngineEntry(readFileSync(join(DB_SOURCES, d.name, f), 'utf8'))),
    );
  const registry = readFileSync(join(DB_SOURCES, 'engine_registry.cpp'), 'utf8');
  return [...entries, ...readUnavailableEngines(registry)];
}

const byId = (a: SharedFacts, b: SharedFacts) => a.id.localeCompare(b.id);
const sorted = (list: SharedFacts[]) => list.map((e) => ({ ...e, aliases: [...e.aliases].sort() })).sort(byId);

describe('engine facts on both sides', () => {
  it('the service registers the database engines of the page, each with the same names, label, port and database', () => {
    const page = ENGINES.filter((e) => e.kind !== 'ssh').map((e) => ({
      id: e.id,
      aliases: [...e.aliases],
      label: e.label,
      defaultPort: e.defaultPort,
      defaultDatabase: e.defaultDatabase,
    }));
    expect(sorted(serviceEngines())).toEqual(sorted(page));
  });

  it('reads an entry as the registry keeps it, and refuses one it cannot read', () => {
    const entry = `EngineEntry x_engine() {
  EngineEntry e;
  e.id = "x";
  e.aliases = {"ex", "x2"};
  e.label = "X DB";
  e.default_port = 0;
  return e;
}`;
    expect(readEngineEntry(entry)).toEqual({
      id: 'x',
      aliases: ['x', 'ex', 'x2'],
      label: 'X DB',
      defaultPort: null,
      defaultDatabase: '',
    });
    expect(() => readEngineEntry(entry.replace('e.label = "X DB";', 'e.label = kLabel;'))).toThrow(/label/);
    expect(() => readEngineEntry(entry.replace('= 0;', '= kPort;'))).toThrow(/default_port/);
    expect(readUnavailableEngines('unavailable_engine("q", {}, "Q", 1, "m", "why")')).toEqual([
      { id: 'q', aliases: ['q'], label: 'Q', defaultPort: 1, defaultDatabase: 'm' },
    ]);
  });
});
