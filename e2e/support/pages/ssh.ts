// The test script's sshd: whether it is there, a saved SSH server entry for it, and files made on its disk
// as if its user had made them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const env = process.env;

/** The test script started its sshd. */
export const haveSshd = !!env.ZORVA_TEST_SSH_PORT;

/** An SSH-only server entry for the test sshd, under `name`, logging in with the test user's key. */
export const sshProfile = (name = 'E2E SSH') => ({
  name,
  type: 'ssh',
  isSshOnly: true,
  useSsh: true,
  host: env.ZORVA_TEST_SSH_HOST,
  port: 22,
  user: env.ZORVA_TEST_SSH_USER,
  sshHost: env.ZORVA_TEST_SSH_HOST,
  sshPort: Number(env.ZORVA_TEST_SSH_PORT),
  sshUsername: env.ZORVA_TEST_SSH_USER,
  sshPassword: '',
  sshPrivateKey: fs.readFileSync(env.ZORVA_TEST_SSH_KEY!, 'utf8'),
});

/** Gives a path to the SSH user, as if that user had made it (the tests run as root or as that user). */
export function ownBySshUser(p: string): void {
  if (process.getuid?.() === 0) execFileSync('chown', ['-R', `${env.ZORVA_TEST_SSH_USER}:`, p]);
}

const hostKeyFile = () => path.join(path.dirname(env.ZORVA_TEST_SSH_KEY!), 'host_ed25519.pub');
const knownHostsEntry = () => `[${env.ZORVA_TEST_SSH_HOST}]:${env.ZORVA_TEST_SSH_PORT}`;

/** The test sshd's host key fingerprint ("SHA256:…"), as ssh-keygen prints it. */
export function sshdFingerprint(): string {
  return execFileSync('ssh-keygen', ['-l', '-E', 'sha256', '-f', hostKeyFile()], { encoding: 'utf8' }).split(' ')[1];
}

/** The host key a service with data folder `dataDir` has recorded for the test sshd, or undefined. */
export function recordedSshdKey(dataDir: string): string | undefined {
  const file = path.join(dataDir, 'ssh_known_hosts.json');
  if (!fs.existsSync(file)) return undefined;
  return (JSON.parse(fs.readFileSync(file, 'utf8')) as Record<string, { key?: string }>)[knownHostsEntry()]?.key;
}

/**
 * Records the test sshd's host key in a service's known-hosts store, as if the user had accepted it at
 * first contact before (flows that are not about that first contact start from here).
 */
export function trustTestSshd(dataDir: string): void {
  if (!haveSshd) return;
  const [type, key] = fs.readFileSync(hostKeyFile(), 'utf8').split(' ');
  const file = path.join(dataDir, 'ssh_known_hosts.json');
  const known = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  known[knownHostsEntry()] = { type, key };
  fs.writeFileSync(file, JSON.stringify(known, null, 2));
}
