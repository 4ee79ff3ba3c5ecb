// The PostgreSQL server the test script started (ZORVA_TEST_PG_*), and psql to read it back.
import { execFileSync } from 'node:child_process';

const env = process.env;

export const havePostgres = !!env.ZORVA_TEST_PG_PORT;

/** A saved-connection profile for the test server. */
export function pgProfile(name: string) {
  return {
    name,
    type: 'postgres',
    host: env.ZORVA_TEST_PG_HOST ?? '127.0.0.1',
    port: Number(env.ZORVA_TEST_PG_PORT),
    user: env.ZORVA_TEST_PG_USER ?? 'postgres',
    password: env.ZORVA_TEST_PG_PASSWORD ?? '',
    database: env.ZORVA_TEST_PG_DATABASE ?? 'postgres',
  };
}

/** psql's arguments that name the test server, its user and database. */
export function psqlServerArgs(): string[] {
  return [
    '-h',
    env.ZORVA_TEST_PG_HOST ?? '127.0.0.1',
    '-p',
    env.ZORVA_TEST_PG_PORT ?? '',
    '-U',
    env.ZORVA_TEST_PG_USER ?? 'postgres',
    '-d',
    env.ZORVA_TEST_PG_DATABASE ?? 'postgres',
  ];
}

/** The environment for psql, with the test user's password. */
export const psqlEnv = (): NodeJS.ProcessEnv => ({ ...env, PGPASSWORD: env.ZORVA_TEST_PG_PASSWORD ?? '' });

/** Runs SQL with psql; rows of fields as the server sent them ("<NULL>" for null). */
export function psql(sql: string): string[][] {
  const out = execFileSync(
    'psql',
    [
      '-X',
      '-q',
      '-A',
      '-t',
      '-v',
      'ON_ERROR_STOP=1',
      '-P',
      'null=<NULL>',
      '-F',
      '\x1f',
      '-R',
      '\x1e',
      ...psqlServerArgs(),
      '-c',
      sql,
    ],
    { encoding: 'utf8', env: psqlEnv() },
  );
  const text = out.endsWith('\n') ? out.slice(0, -1) : out;
  return text === '' ? [] : text.split('\x1e').map((line) => line.split('\x1f'));
}
