import { describe, expect, test } from 'vitest';
import { maskSqlSecrets } from './maskSecrets';

describe('maskSqlSecrets', () => {
  test.each([
    // text, engine, kept text
    ["CREATE USER 'bob'@'%' IDENTIFIED BY 's3cr3t'", 'mysql', "CREATE USER 'bob'@'%' IDENTIFIED BY '********'"],
    [
      "ALTER USER bob IDENTIFIED BY 'it\\'s -- x'; SELECT 1",
      'mysql',
      "ALTER USER bob IDENTIFIED BY '********'; SELECT 1",
    ],
    [
      'CREATE USER a IDENTIFIED BY \'x\', b IDENTIFIED BY "y"',
      'mysql',
      'CREATE USER a IDENTIFIED BY \'********\', b IDENTIFIED BY "********"',
    ],
    [
      "CREATE USER a IDENTIFIED WITH mysql_native_password BY 'pw'",
      'mysql',
      "CREATE USER a IDENTIFIED WITH mysql_native_password BY '********'",
    ],
    [
      "CREATE USER a IDENTIFIED VIA ed25519 USING PASSWORD('pw')",
      'mysql',
      "CREATE USER a IDENTIFIED VIA ed25519 USING PASSWORD('********')",
    ],
    [
      "CREATE USER a IDENTIFIED BY PASSWORD '*94BDCEBE19083CE2A1F959FD02F964C7AF4CFC29'",
      'mysql',
      "CREATE USER a IDENTIFIED BY PASSWORD '********'",
    ],
    [
      "GRANT ALL ON *.* TO a IDENTIFIED BY _utf8mb4'pw'",
      'mysql',
      "GRANT ALL ON *.* TO a IDENTIFIED BY _utf8mb4'********'",
    ],
    [
      "SET PASSWORD FOR 'bob'@'localhost' = PASSWORD('pw')",
      'mysql',
      "SET PASSWORD FOR 'bob'@'localhost' = PASSWORD('********')",
    ],
    ["SET PASSWORD = OLD_PASSWORD('pw')", 'mysql', "SET PASSWORD = OLD_PASSWORD('********')"],
    ["SET PASSWORD FOR bob = '*94BD'", 'mysql', "SET PASSWORD FOR bob = '********'"],
    [
      "CREATE ROLE app LOGIN PASSWORD 'pw' VALID UNTIL '2030-01-01'",
      'postgres',
      "CREATE ROLE app LOGIN PASSWORD '********' VALID UNTIL '2030-01-01'",
    ],
    [
      "ALTER USER app WITH ENCRYPTED PASSWORD E'p\\'w'",
      'postgres',
      "ALTER USER app WITH ENCRYPTED PASSWORD E'********'",
    ],
    ['ALTER ROLE app PASSWORD $pw$x$pw$', 'postgres', 'ALTER ROLE app PASSWORD $pw$********$pw$'],
    ["alter user bob identified by 'pw'", undefined, "alter user bob identified by '********'"],
    // an unterminated secret is masked to the end
    ["CREATE USER a IDENTIFIED BY 'half typed", 'mysql', "CREATE USER a IDENTIFIED BY '********"],
    // nothing else changes
    [
      "SELECT 'IDENTIFIED BY', password FROM users WHERE name = 'x'",
      'mysql',
      "SELECT 'IDENTIFIED BY', password FROM users WHERE name = 'x'",
    ],
    [
      "INSERT INTO users (name, password) VALUES ('a', 'b')",
      'mysql',
      "INSERT INTO users (name, password) VALUES ('a', 'b')",
    ],
    ['SELECT 1; -- PASSWORD later', 'sqlite', 'SELECT 1; -- PASSWORD later'],
  ] as const)('%j on %s', (text, engine, kept) => {
    expect(maskSqlSecrets(text, engine)).toBe(kept);
  });
});
