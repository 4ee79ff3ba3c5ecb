// The MariaDB server the test script starts, seen as a saved connection profile and through the
// server's own command-line client.
import { execFileSync, spawn } from 'node:child_process';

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

/**
 * Takes a write lock on a table through the server's own client, as root on the test server's socket,
 * and holds it: every other session's read of the table waits until the returned function lets it go.
 */
export async function holdTableLock(db: string, table: string): Promise<() => Promise<void>> {
  const client = spawn(
    'mariadb',
    ['--no-defaults', `--socket=${process.env.ZORVA_TEST_MYSQL_SOCKET}`, '-uroot', '-N', '-B', '--unbuffered'],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  const exited = new Promise<number | null>((resolve) => client.once('exit', (code) => resolve(code)));
  const held = new Promise<void>((resolve, reject) => {
    let out = '';
    client.stdout.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      if (out.includes('lock-held')) resolve();
    });
    void exited.then((code) => reject(new Error(`the locking client ended (${code}) before the lock was held`)));
  });
  const quote = (name: string) => '`' + name.replace(/`/g, '``') + '`';
  client.stdin.write(`LOCK TABLES ${quote(db)}.${quote(table)} WRITE; SELECT 'lock-held';\n`);
  try {
    await held;
  } catch (e) {
    client.kill();
    throw e;
  }
  return async () => {
    client.stdin.end('UNLOCK TABLES;\n');
    await exited;
  };
}
