// The MariaDB server the test script starts, seen as a saved connection profile and through the
// server's own command-line client.
import { execFileSync } from 'node:child_process';

export interface TestMariaProfile {
  name: string;
  type: 'mysql';
  host: string;
  port: number;
  user: string | undefined;
  password: string | undefined;
}

/** A profile for the test server under the given name, or null when the script started none. */
export function testMariaProfile(name: string): TestMariaProfile | null {
  if (!process.env.ZORVA_TEST_MYSQL_PORT) return null;
  return {
    name,
    type: 'mysql',
    host: process.env.ZORVA_TEST_MYSQL_HOST ?? '127.0.0.1',
    port: Number(process.env.ZORVA_TEST_MYSQL_PORT),
    user: process.env.ZORVA_TEST_MYSQL_USER,
    password: process.env.ZORVA_TEST_MYSQL_PASSWORD,
  };
}

/** A statement through MariaDB's own command-line client; tab-separated rows without a header. */
export function mariadbClient(profile: TestMariaProfile, sql: string): string {
  return execFileSync(
    'mariadb',
    [
      '--no-defaults',
      '-h',
      profile.host,
      '-P',
      String(profile.port),
      '-u',
      String(profile.user),
      '-N',
      '-B',
      '-e',
      sql,
    ],
    { encoding: 'utf8', env: { ...process.env, MYSQL_PWD: String(profile.password ?? '') } },
  );
}

/** A statement as root through the test server's socket; the rows of tab-separated fields. */
export function mariaRoot(sql: string): string[][] {
  const out = execFileSync(
    'mariadb',
    ['--no-defaults', `--socket=${process.env.ZORVA_TEST_MYSQL_SOCKET}`, '-uroot', '-N', '-B', '-e', sql],
    { encoding: 'utf8' },
  );
  return out
    .split('\n')
    .filter((l) => l !== '')
    .map((l) => l.split('\t'));
}
