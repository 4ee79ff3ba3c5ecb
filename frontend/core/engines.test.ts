import { describe, expect, it } from 'vitest';
import { CONNECTION_ENGINE_IDS, ENGINES, engineOf, sqlFamilyOfType } from './engines';
import { escapeSqlText } from './sql/escape';
import { sqlFamilyOf } from './sql/lexer';
import { engineLabel, readEngineId } from '../connections';
import { engineLook } from '../explorer';

describe('the engine table', () => {
  it('names every alias once, in lower case, and every engine by its own id', () => {
    const aliases = ENGINES.flatMap((e) => e.aliases);
    expect(new Set(aliases).size).toBe(aliases.length);
    for (const e of ENGINES) {
      expect(e.aliases).toContain(e.id);
      for (const a of e.aliases) expect(a).toBe(a.toLowerCase());
    }
    expect(CONNECTION_ENGINE_IDS.every((id) => engineOf(id)?.id === id)).toBe(true);
  });

  // What every reader makes of one stored type: dialog, tree, escaping and lexer agree.
  const cases: [unknown, string | null, string | null, string, boolean, string][] = [
    // type, dialog id, dialog label, tree badge ('-' none), backslash doubled, lexer family
    ['mysql', 'mysql', 'MySQL', '-', true, 'mysql'],
    ['mariadb', 'mysql', 'MySQL', '-', true, 'mysql'],
    ['MariaDB', 'mysql', 'MySQL', '-', true, 'mysql'],
    ['postgres', 'postgres', 'PostgreSQL', 'POSTGRES', false, 'postgres'],
    ['postgresql', 'postgres', 'PostgreSQL', 'POSTGRES', false, 'postgres'],
    ['sqlite', 'sqlite', 'SQLite', 'SQLITE', false, 'sqlite'],
    ['sqlite3', 'sqlite', 'SQLite', 'SQLITE', false, 'sqlite'],
    ['mssql', 'mssql', 'SQL Server', 'MSSQL', false, 'mssql'],
    ['sqlserver', 'mssql', 'SQL Server', 'MSSQL', false, 'mssql'],
    ['mongodb', 'mongodb', 'MongoDB', 'MONGO', false, 'generic'],
    ['mongo', 'mongodb', 'MongoDB', 'MONGO', false, 'generic'],
    ['redis', 'redis', 'Redis', 'REDIS', false, 'generic'],
    ['ssh', null, null, '-', false, 'generic'],
    ['oracle', null, null, '-', false, 'generic'],
    [undefined, null, null, '-', false, 'generic'],
  ];
  it.each(cases)('%s', (type, id, label, badge, backslash, family) => {
    expect(readEngineId(type)).toBe(id);
    expect(engineLabel(type)).toBe(label);
    expect(engineLook(type as string | undefined).badge ?? '-').toBe(badge);
    if (typeof type === 'string') {
      expect(escapeSqlText('C:\\dir\\', type)).toBe(backslash ? "'C:\\\\dir\\\\'" : "'C:\\dir\\'");
      expect(sqlFamilyOf(type)).toBe(family);
    }
    expect(sqlFamilyOfType(type)).toBe(family);
  });

  it('keeps the dialog colours and the tree colours the screens were drawn with', () => {
    expect(engineLook('sqlite').color).toBe('#0969da');
    expect(engineOf('sqlite')?.color).toBe('#003b57');
    expect(engineLook('mongo').color).toBe('#10b981');
    expect(engineOf('mongo')?.color).toBe('#13aa52');
    expect(engineLook('ssh').color).toBe('#0969da');
  });
});
