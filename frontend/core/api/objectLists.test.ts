import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { schemaApi } from './schema';
import type { ConnectionProfile } from '../types';

// A database's names-only list and its whole list (with counts and sizes) are asked for together when
// it opens: the whole list's reply must be read only after the names have been delivered.
const conn: ConnectionProfile = { id: 'c1', name: 'Local', type: 'sqlite', filePath: '/tmp/a.db' };

interface Pending {
  resolve: (r: Response) => void;
  reject: (e: unknown) => void;
}

const reply = (tables: string[]) =>
  new Response(JSON.stringify({ success: true, tables: tables.map((name) => ({ name })) }), { status: 200 });

let names: Map<string, Pending>;
let textReads: string[];

beforeEach(() => {
  names = new Map();
  textReads = [];
  vi.stubGlobal(
    'fetch',
    vi.fn((_url: string, init: RequestInit) => {
      const body = JSON.parse(init.body as string) as { database: string; namesOnly?: boolean };
      const label = `${body.database}${body.namesOnly ? ':names' : ':whole'}`;
      const track = (r: Response) => {
        const text = r.text.bind(r);
        r.text = () => {
          textReads.push(label);
          return text();
        };
        return r;
      };
      // Names-only replies are answered by the test; whole lists are in at once.
      if (body.namesOnly)
        return new Promise<Response>((resolve, reject) =>
          names.set(body.database, { resolve: (r) => resolve(track(r)), reject }),
        );
      return Promise.resolve(track(reply([`${body.database}_whole`])));
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

/** Lets every reply that is free to land do so (the whole list waits past a frame at most). */
const settle = () => new Promise((r) => setTimeout(r, 250));

describe('whole object list next to a names-only read', () => {
  test.each([
    ['answered', (p: Pending) => p.resolve(reply(['shop_name']))],
    ['failed', (p: Pending) => p.reject(new TypeError('network down'))],
  ])('of the same database is read after the names are %s', async (_how, finish) => {
    const namesRead = schemaApi.getSchemaObjects(conn, 'shop', { namesOnly: true }).catch(() => null);
    let wholeDone = false;
    const whole = schemaApi.getSchemaObjects(conn, 'shop').then((r) => {
      wholeDone = true;
      return r;
    });
    await settle();
    expect(wholeDone).toBe(false);
    expect(textReads).toEqual([]);
    finish(names.get('shop')!);
    await namesRead;
    await expect(whole).resolves.toMatchObject({ success: true, tables: [{ name: 'shop_whole' }] });
    expect(textReads.at(-1)).toBe('shop:whole');
  });

  test('of another database, or with no names read running, is read at once', async () => {
    void schemaApi.getSchemaObjects(conn, 'shop', { namesOnly: true });
    await expect(schemaApi.getSchemaObjects(conn, 'other')).resolves.toMatchObject({
      tables: [{ name: 'other_whole' }],
    });
    await expect(schemaApi.getSchemaObjects({ ...conn, id: 'c2' }, 'shop')).resolves.toMatchObject({
      tables: [{ name: 'shop_whole' }],
    });
    names.get('shop')!.resolve(reply([]));
  });
});
