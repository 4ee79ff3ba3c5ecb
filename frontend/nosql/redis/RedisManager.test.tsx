// The key manager against a scripted service: every request waits until the test answers it, so replies
// can arrive late and out of order.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { ConnectionProfile } from '../../core';
import { RedisManager } from './RedisManager';

interface Pending {
  path: string;
  body: Record<string, unknown>;
  answer: (reply: unknown) => Promise<void>;
}

let pending: Pending[] = [];

function scriptFetch() {
  pending = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (url: string, init: { body?: string }) =>
        new Promise<Response>((resolve) => {
          const path = url.replace(/^.*\/api/, '');
          pending.push({
            path,
            body: init.body ? JSON.parse(init.body) : {},
            answer: async (reply) => {
              await act(async () => {
                resolve(new Response(JSON.stringify(reply), { status: 200 }));
                await new Promise((r) => setTimeout(r, 0));
              });
            },
          });
        }),
    ),
  );
}

/** The oldest unanswered request to `path` (and matching `body` fields when given). */
function take(path: string, body: Record<string, unknown> = {}): Pending {
  const index = pending.findIndex((p) => p.path === path && Object.entries(body).every(([k, v]) => p.body[k] === v));
  if (index < 0)
    throw new Error(`no pending ${path} ${JSON.stringify(body)} in ${pending.map((p) => p.path).join(', ')}`);
  return pending.splice(index, 1)[0];
}

const conn = { id: 'r1', name: 'Cache', type: 'redis', host: '127.0.0.1', port: 6379 } as ConnectionProfile;
const entry = (key: string, type = 'string', ttl = -1) => ({ key, type, ttl });

async function openManager(keys = [entry('a'), entry('b')]) {
  render(<RedisManager connection={conn} initialDb={0} />);
  // React's development mode may start the first listing twice; answer every one of them.
  for (const p of pending.splice(0).filter((r) => r.path === '/redis/keys'))
    await p.answer({ success: true, keys, totalCount: keys.length });
}

const rowNames = () => screen.queryAllByTestId('redis-key-row').map((r) => r.getAttribute('data-key'));

beforeEach(() => {
  scriptFetch();
  vi.spyOn(window, 'alert').mockImplementation(() => undefined);
});
afterEach(() => vi.unstubAllGlobals());

describe('late replies are dropped', () => {
  test('a listing for a database the user has left never replaces the newer one', async () => {
    render(<RedisManager connection={conn} initialDb={0} />);
    fireEvent.change(screen.getByLabelText('Database'), { target: { value: '1' } });
    const forDb1 = take('/redis/keys', { db: 1 });
    await forDb1.answer({ success: true, keys: [entry('in-db1')], totalCount: 1 });
    expect(rowNames()).toEqual(['in-db1']);
    for (const late of pending.splice(0).filter((p) => p.body.db === 0))
      await late.answer({ success: true, keys: [entry('in-db0')], totalCount: 7 });
    expect(rowNames()).toEqual(['in-db1']);
    expect(screen.getByTestId('redis-key-count').textContent).toBe('1 / 1 keys');
  });

  test("a value for a key the user has left never lands under another key's head, so Save writes the shown key", async () => {
    await openManager();
    fireEvent.click(screen.getByText('a'));
    fireEvent.click(screen.getByText('b'));
    const forB = take('/redis/get', { key: 'b' });
    const forA = take('/redis/get', { key: 'a' });
    await forB.answer({ success: true, value: 'value of b' });
    await forA.answer({ success: true, value: 'value of a' });
    expect(screen.getByTestId('redis-value-key').textContent).toBe('b');
    expect((screen.getByLabelText('String value') as HTMLTextAreaElement).value).toBe('value of b');

    fireEvent.click(screen.getByText('Save Value'));
    const save = take('/redis/set');
    expect(save.body).toMatchObject({ db: 0, key: 'b', type: 'string', value: 'value of b', ttlSec: -1 });
    await save.answer({ success: true });
    expect(window.alert).toHaveBeenCalledWith('Value saved successfully!');
  });

  test('a value that arrives after a database switch is dropped', async () => {
    await openManager();
    fireEvent.click(screen.getByText('a'));
    const late = take('/redis/get', { key: 'a' });
    fireEvent.change(screen.getByLabelText('Database'), { target: { value: '2' } });
    await late.answer({ success: true, value: 'stale' });
    expect(screen.getByText('Select a Redis key to inspect and edit')).toBeTruthy();
  });
});

describe('values that must not be written back', () => {
  test.each([
    ['not UTF-8', { success: true, value: '\\xff\\xfeab', binary: true }, 'not valid UTF-8'],
    [
      'cut at the cap',
      { success: true, value: 'x'.repeat(10), truncated: true, total: 5_000_000, shown: 4_194_304 },
      'too large to edit',
    ],
    ['with carriage returns', { success: true, value: 'line 1\r\nline 2' }, 'carriage returns'],
  ])('a string value %s is shown read-only with a note', async (_name, reply, note) => {
    await openManager();
    fireEvent.click(screen.getByText('a'));
    await take('/redis/get').answer(reply);
    expect(screen.getByRole('note').textContent).toContain(note);
    expect((screen.getByLabelText('String value') as HTMLTextAreaElement).readOnly).toBe(true);
    expect((screen.getByText('Save Value') as HTMLButtonElement).disabled).toBe(true);
  });

  test('a key whose name is not UTF-8 is read, timed and deleted by its bytes', async () => {
    await openManager([{ key: 'bin:\\xff', type: 'list', ttl: -1, binary: true, keyHex: '62696e3aff' } as never]);
    fireEvent.click(screen.getByText('bin:\\xff'));
    const read = take('/redis/get');
    expect(read.body).toMatchObject({ key: 'bin:\\xff', keyHex: '62696e3aff' });
    await read.answer({ success: true, value: ['x'] });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    fireEvent.click(screen.getByLabelText('Delete key'));
    expect(take('/redis/delete').body).toMatchObject({ keyHex: '62696e3aff' });
  });
});

describe('editing', () => {
  test('a JSON string opens in JSON mode unchanged; formatting non-JSON alerts', async () => {
    await openManager();
    fireEvent.click(screen.getByText('a'));
    await take('/redis/get').answer({ success: true, value: '{"a":1}' });
    const text = screen.getByLabelText('String value') as HTMLTextAreaElement;
    expect(text.value).toBe('{"a":1}');
    expect(screen.getByText('JSON Formatted').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByText('JSON Formatted'));
    expect(text.value).toBe('{\n  "a": 1\n}');
    fireEvent.change(text, { target: { value: 'plain' } });
    fireEvent.click(screen.getByText('JSON Formatted'));
    expect(window.alert).toHaveBeenCalledWith('Content is not valid JSON');
    expect(text.value).toBe('plain');
    // Valid JSON nested 100,000 deep: beyond what can be formatted, and said so, not called invalid.
    const deep = '['.repeat(100_000) + ']'.repeat(100_000);
    fireEvent.change(text, { target: { value: deep } });
    fireEvent.click(screen.getByText('JSON Formatted'));
    expect(window.alert).toHaveBeenLastCalledWith('The content is nested too deeply to format (it is left as it is)');
    expect(text.value).toBe(deep);
  });

  test('a TTL of 0 is sent as typed, the refusal is alerted and the dialog stays open', async () => {
    await openManager([entry('a', 'string', 120)]);
    fireEvent.click(screen.getByText('a'));
    await take('/redis/get').answer({ success: true, value: 'v' });
    fireEvent.click(screen.getByTestId('redis-ttl-button'));
    const dialog = screen.getByRole('dialog', { name: 'Change Key TTL' });
    expect(within(dialog).getByTestId('redis-ttl-zero-note').textContent).toContain('TTL of 0 would delete the key');
    fireEvent.change(within(dialog).getByLabelText(/TTL in Seconds/), { target: { value: '0' } });
    fireEvent.click(within(dialog).getByText('Set TTL'));
    const zero = take('/redis/ttl');
    expect(zero.body.ttlSec).toBe(0);
    await zero.answer({ success: false, error: 'A TTL of 0 would delete the key at once' });
    expect(window.alert).toHaveBeenCalledWith('A TTL of 0 would delete the key at once');
    expect(screen.getByRole('dialog', { name: 'Change Key TTL' })).toBeTruthy();

    fireEvent.change(within(dialog).getByLabelText(/TTL in Seconds/), { target: { value: '' } });
    fireEvent.click(within(dialog).getByText('Set TTL'));
    const persist = take('/redis/ttl');
    expect(persist.body.ttlSec).toBe(-1);
    await persist.answer({ success: true });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByTestId('redis-key-ttl').textContent).toBe('∞');
    expect(screen.getByTestId('redis-ttl-button').textContent).toContain('Persistent (No TTL)');
  });

  test('deleting the selected key empties the pane and keeps the total', async () => {
    await openManager();
    fireEvent.click(screen.getByText('a'));
    await take('/redis/get').answer({ success: true, value: 'v' });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByRole('button', { name: 'Delete key a' }));
    expect(confirm).toHaveBeenCalledWith('Are you sure you want to delete key "a"?');
    expect(pending.some((p) => p.path === '/redis/delete')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Delete key a' }));
    await take('/redis/delete', { key: 'a' }).answer({ success: true });
    expect(rowNames()).toEqual(['b']);
    expect(screen.getByTestId('redis-key-count').textContent).toBe('1 / 2 keys');
    expect(screen.getByText('Select a Redis key to inspect and edit')).toBeTruthy();
  });

  test('with PIN protection off the flush runs at once and lists again', async () => {
    await openManager();
    fireEvent.click(screen.getByLabelText('Flush entire DB (requires PIN)'));
    await vi.waitFor(() => take('/redis/flush', { db: 0 }).answer({ success: true }));
    expect(window.alert).toHaveBeenCalledWith('DB 0 flushed successfully!');
    await take('/redis/keys', { db: 0 }).answer({ success: true, keys: [], totalCount: 0 });
    expect(screen.getByText('No keys found in db0.')).toBeTruthy();
  });

  test('the add dialog sends a hash text that is not JSON as {value}, then lists again', async () => {
    await openManager();
    fireEvent.click(screen.getByText('Add'));
    fireEvent.change(screen.getByLabelText('Key Name'), { target: { value: '  user:1  ' } });
    fireEvent.change(screen.getByLabelText('Type'), { target: { value: 'hash' } });
    fireEvent.change(screen.getByLabelText('Value'), { target: { value: 'free text' } });
    fireEvent.change(screen.getByLabelText('TTL (seconds, -1 for persistent)'), { target: { value: '0' } });
    fireEvent.click(screen.getByText('Create Key'));
    const create = take('/redis/set');
    expect(create.body).toMatchObject({ key: 'user:1', type: 'hash', value: { value: 'free text' }, ttlSec: -1 });
    await create.answer({ success: true });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(pending.some((p) => p.path === '/redis/keys')).toBe(true);
  });
});
