// The test script's sshd: whether it is there, a saved SSH server entry for it, and files made on its disk
// as if its user had made them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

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
