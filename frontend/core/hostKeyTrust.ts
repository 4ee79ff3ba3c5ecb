// SSH hosts the service has not met yet. The service logs in to no host whose key the user has not
// accepted: a call that would open such a session answers HOST_KEY_UNKNOWN with the key's fingerprint.
// Every road to the service (JSON calls, uploads, the terminal's check) sends its call through
// `withHostKeyTrust`, which shows the fingerprint, has the service record the key when the user accepts
// it, and sends the call once more. A changed key is a different refusal and never asks.
import { listen } from './events/names';
import { hideLoader, showConfirm } from './ui/senders';
import type { ConfirmRequest } from './ui/types';

export const HOST_KEY_UNKNOWN = 'HOST_KEY_UNKNOWN';

export interface UnknownHostKey {
  host: string;
  port: number;
  keyType: string;
  /** "SHA256:…", as `ssh-keygen -l` prints it. */
  fingerprint: string;
}

/** The user's answer: true to trust the key. */
export type HostKeyPrompt = (key: UnknownHostKey) => Promise<boolean>;
/** Has the service record the key it sees now, if it is the one with this fingerprint. */
export type HostKeyAccept = (key: UnknownHostKey) => Promise<{ success?: boolean; error?: string }>;

/** The unknown host key a reply names, or null. */
export function unknownHostKey(reply: unknown): UnknownHostKey | null {
  if (!reply || typeof reply !== 'object') return null;
  const r = reply as Record<string, unknown>;
  if (r.success !== false || r.code !== HOST_KEY_UNKNOWN) return null;
  if (typeof r.host !== 'string' || typeof r.fingerprint !== 'string' || !r.fingerprint) return null;
  const port = Number(r.port);
  if (!Number.isInteger(port) || port < 1 || port > 65535) return null;
  return { host: r.host, port, keyType: typeof r.keyType === 'string' ? r.keyType : '', fingerprint: r.fingerprint };
}

/** The question as the workspace's confirmation dialog. The dialog holds one question at a time and drops
 *  a replaced one without a word, so another question taking its place counts as "no" here: the waiting
 *  call then ends with the service's refusal instead of waiting for an answer that cannot come. */
export const confirmHostKey: HostKeyPrompt = (key) =>
  new Promise<boolean>((resolve) => {
    // A call made under the window's loader would keep the question beneath it.
    hideLoader();
    let stopWatching = () => {};
    const answer = (yes: boolean) => {
      stopWatching();
      resolve(yes);
    };
    const request: ConfirmRequest = {
      title: 'Trust this SSH host key?',
      message:
        `The SSH host ${key.host}:${key.port} is connected to for the first time. Compare the fingerprint of ` +
        `its ${key.keyType || 'host'} key with the one the server's administrator gave you; trust it only if ` +
        'they match. Nothing has been sent to this host yet.',
      itemName: key.fingerprint,
      confirmLabel: 'Trust and connect',
      isDanger: false,
      onConfirm: () => answer(true),
      onCancel: () => answer(false),
    };
    showConfirm(request);
    stopWatching = listen('zorva-confirm', (next) => {
      if (next && next !== request) answer(false);
    });
  });

let prompt: HostKeyPrompt = confirmHostKey;

/** Replaces the question (tests); null puts the dialog back. Returns the undo. */
export function setHostKeyPrompt(next: HostKeyPrompt | null): () => void {
  const before = prompt;
  prompt = next ?? confirmHostKey;
  return () => {
    prompt = before;
  };
}

type Outcome = { trusted: true } | { trusted: false; error?: string };

// Calls made side by side (a tree and its panels through one tunnel) share one question per key.
const asking = new Map<string, Promise<Outcome>>();

function trustKey(key: UnknownHostKey, accept: HostKeyAccept): Promise<Outcome> {
  const id = `${key.host.toLowerCase()}:${key.port}:${key.fingerprint}`;
  let outcome = asking.get(id);
  if (!outcome) {
    outcome = (async (): Promise<Outcome> => {
      if (!(await prompt(key))) return { trusted: false };
      try {
        const reply = await accept(key);
        return reply?.success
          ? { trusted: true }
          : { trusted: false, error: reply?.error || 'The host key was not recorded' };
      } catch (err) {
        return { trusted: false, error: err instanceof Error ? err.message : String(err) };
      }
    })().finally(() => asking.delete(id));
    asking.set(id, outcome);
  }
  return outcome;
}

/**
 * Sends a call; when the service answers that the SSH host's key is unknown, asks the user, has the key
 * recorded if they trust it, and sends the call again. Declined: the service's own answer stands. The
 * key not recorded (the server now shows another one): that refusal is the answer.
 */
export async function withHostKeyTrust<T>(send: () => Promise<T>, accept: HostKeyAccept): Promise<T> {
  const reply = await send();
  const key = unknownHostKey(reply);
  if (!key) return reply;
  const outcome = await trustKey(key, accept);
  if (outcome.trusted) return send();
  return (outcome.error ? { success: false, error: outcome.error } : reply) as T;
}
