// The Redis key manager's state, by concern: the key list of the chosen database, the opened key's value
// (with the text of a string value), the add-key and TTL dialogs and the server's INFO. Replies for a
// database or key the user has left are dropped: each kind of request has its sequence, and the refs
// handed in always hold the newest choice for the guards of late replies. Outcomes of writes are shown
// with the web view's own alert.
import { useCallback, useRef, useState, type RefObject } from 'react';
import { backendApi, requirePin, type ConnectionProfile, type RedisInfoReply, type RedisKeyEntry } from '../deps';
import type { AddKeyForm } from './RedisDialogs';
import type { LoadedValue } from './RedisValueView';
import {
  MANAGER_KEY_LIMIT,
  RequestSequence,
  formatJsonText,
  newKeyTtl,
  newKeyValue,
  parsesAsJson,
  stringReadOnly,
  stringTextOf,
  ttlDialogValue,
} from './redisModel';

type ServerInfo = NonNullable<RedisInfoReply['info']>;
type KeyRef = { key: string; keyHex?: string } | null;

export const message = (err: unknown) => (err instanceof Error ? err.message : err ? String(err) : '');
export const sameKey = (a: KeyRef, b: KeyRef) => !!a && !!b && a.key === b.key && (a.keyHex ?? '') === (b.keyHex ?? '');

/** A ref that always holds the newest value handed in. */
export function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

/** The text of an opened string value and whether it is shown as raw text or as formatted JSON. */
function useStringText() {
  const [text, setText] = useState('');
  const [format, setFormat] = useState<'raw' | 'json'>('raw');
  const take = useCallback((value: string) => {
    setText(value);
    setFormat(parsesAsJson(value) ? 'json' : 'raw');
  }, []);
  const showJson = () => {
    const formatted = formatJsonText(text);
    if ('error' in formatted) {
      window.alert(formatted.error);
      return;
    }
    setText(formatted.text);
    setFormat('json');
  };
  return { text, setText, format, setFormat, take, showJson };
}

/** The opened key: what the list said of it, its value as read, and the save of a string value. */
export function useRedisValue(conn: RefObject<ConnectionProfile>, db: RefObject<number>) {
  const [selected, setSelected] = useState<RedisKeyEntry | null>(null);
  const [loaded, setLoaded] = useState<LoadedValue | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const text = useStringText();
  const { take } = text;
  const seq = useRef(new RequestSequence());
  const selectedRef = useLatest(selected);

  const clear = useCallback(() => {
    seq.current.invalidate();
    setSelected(null);
    setLoaded(null);
    setLoading(false);
    setError(null);
  }, []);

  const load = useCallback(
    async (entry: RedisKeyEntry) => {
      const ticket = seq.current.begin();
      const forDb = db.current;
      setSelected({ ...entry });
      setLoading(true);
      setError(null);
      try {
        const reply = await backendApi.getRedisValue(conn.current, forDb, entry.key, entry.keyHex);
        if (!seq.current.current(ticket)) return;
        if (reply.success) {
          setLoaded({
            key: entry.key,
            keyHex: entry.keyHex,
            value: reply.value,
            binary: !!reply.binary,
            truncated: !!reply.truncated,
            total: reply.total,
            shown: reply.shown,
          });
          if (entry.type === 'string') take(stringTextOf(reply.value));
        } else {
          setError(reply.error || 'Failed to get value');
        }
      } catch (err) {
        if (seq.current.current(ticket)) setError(message(err) || 'Error loading value');
      } finally {
        if (seq.current.current(ticket)) setLoading(false);
      }
    },
    [conn, db, take],
  );

  const saveString = async () => {
    const entry = selected;
    if (!entry || !loaded || !sameKey(entry, loaded)) return;
    if (stringReadOnly(entry, loaded)) return;
    const forDb = db.current;
    const value = text.text;
    setSaving(true);
    try {
      const reply = await backendApi.setRedisValue(conn.current, forDb, entry.key, 'string', value, entry.ttl);
      if (reply.success) {
        if (db.current === forDb && sameKey(selectedRef.current, entry))
          setLoaded((l) => (l && l.key === entry.key ? { ...l, value } : l));
        window.alert('Value saved successfully!');
      } else {
        window.alert(reply.error || 'Failed to save value');
      }
    } catch (err) {
      window.alert(message(err) || 'Failed to save value');
    } finally {
      setSaving(false);
    }
  };

  return {
    selected,
    setSelected,
    selectedRef,
    loaded,
    loading,
    error,
    load,
    clear,
    text,
    save: { saveString, saving },
  };
}

/** The keys of the chosen database that match the pattern, and the writes that remove keys. */
export function useRedisKeys(
  conn: RefObject<ConnectionProfile>,
  db: RefObject<number>,
  pattern: RefObject<string>,
  value: Pick<ReturnType<typeof useRedisValue>, 'selectedRef' | 'clear'>,
) {
  const [keys, setKeys] = useState<RedisKeyEntry[]>([]);
  const [totalCount, setTotalCount] = useState(0);
  const [listing, setListing] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const seq = useRef(new RequestSequence());
  const { selectedRef, clear } = value;

  const list = useCallback(
    async (forDb: number, forPattern: string) => {
      const ticket = seq.current.begin();
      setListing(true);
      setListError(null);
      try {
        const reply = await backendApi.getRedisKeys(conn.current, forDb, forPattern || '*', MANAGER_KEY_LIMIT);
        if (!seq.current.current(ticket)) return;
        if (reply.success) {
          setKeys(reply.keys ?? []);
          setTotalCount(reply.totalCount ?? 0);
        } else {
          setListError(reply.error || 'Failed to scan Redis keys');
        }
      } catch (err) {
        if (seq.current.current(ticket)) setListError(message(err) || 'Failed connecting to Redis');
      } finally {
        if (seq.current.current(ticket)) setListing(false);
      }
    },
    [conn],
  );

  const remove = async (entry: RedisKeyEntry) => {
    if (!window.confirm(`Are you sure you want to delete key "${entry.key}"?`)) return;
    const forDb = db.current;
    try {
      const reply = await backendApi.deleteRedisKey(conn.current, forDb, entry.key, entry.keyHex);
      if (reply.success) {
        if (db.current !== forDb) return;
        setKeys((all) => all.filter((k) => !sameKey(k, entry)));
        if (sameKey(selectedRef.current, entry)) clear();
      } else {
        window.alert(reply.error || 'Failed to delete key');
      }
    } catch (err) {
      window.alert(message(err) || 'Error deleting key');
    }
  };

  const flush = () => {
    const n = db.current;
    const profile = conn.current;
    requirePin({
      title: 'Confirm Flush Redis Database',
      actionDescription: `FLUSHDB: Delete all keys in DB ${n}`,
      warningText: `This will permanently delete all keys stored in DB ${n} on ${profile.name ?? ''}.`,
      onVerified: async () => {
        try {
          const reply = await backendApi.flushRedisDB(profile, n);
          if (reply.success) {
            if (db.current === n) {
              clear();
              void list(n, pattern.current);
            }
            window.alert(`DB ${n} flushed successfully!`);
          } else {
            window.alert(reply.error || 'Failed to flush database');
          }
        } catch (err) {
          window.alert(message(err) || 'Error flushing DB');
        }
      },
    });
  };

  return { keys, setKeys, totalCount, listing, listError, list, remove, flush };
}

/** The add-key dialog: its form and the write of the new key, after which the list is read again. */
export function useAddKeyDialog(
  conn: RefObject<ConnectionProfile>,
  db: RefObject<number>,
  relist: (forDb: number) => void,
) {
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState<AddKeyForm>({ name: '', value: '', type: 'string', ttlText: '-1' });
  const [creating, setCreating] = useState(false);

  const create = async () => {
    const name = form.name.trim();
    if (!name) return;
    const forDb = db.current;
    setCreating(true);
    try {
      const reply = await backendApi.setRedisValue(
        conn.current,
        forDb,
        name,
        form.type,
        newKeyValue(form.type, form.value),
        newKeyTtl(form.ttlText),
      );
      if (reply.success) {
        setOpen(false);
        setForm((f) => ({ ...f, name: '', value: '' }));
        if (db.current === forDb) relist(forDb);
      } else {
        window.alert(reply.error || 'Failed to create key');
      }
    } catch (err) {
      window.alert(message(err) || 'Error creating key');
    } finally {
      setCreating(false);
    }
  };

  return { open, setOpen, form, setForm, creating, create };
}

/** The TTL dialog of the opened key; a saved TTL shows in the list and on the opened key at once. */
export function useTtlDialog(
  conn: RefObject<ConnectionProfile>,
  db: RefObject<number>,
  selected: RedisKeyEntry | null,
  apply: {
    setKeys: (f: (keys: RedisKeyEntry[]) => RedisKeyEntry[]) => void;
    setSelected: ReturnType<typeof useRedisValue>['setSelected'];
  },
) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('-1');
  const [saving, setSaving] = useState(false);

  const openFor = (entry: RedisKeyEntry | null) => {
    if (!entry) return;
    setText(String(entry.ttl));
    setOpen(true);
  };

  const save = async () => {
    const entry = selected;
    if (!entry) return;
    const forDb = db.current;
    const ttl = ttlDialogValue(text);
    setSaving(true);
    try {
      const reply = await backendApi.setRedisTTL(conn.current, forDb, entry.key, ttl, entry.keyHex);
      if (reply.success) {
        if (db.current === forDb) {
          apply.setKeys((all) => all.map((k) => (sameKey(k, entry) ? { ...k, ttl } : k)));
          apply.setSelected((s) => (sameKey(s, entry) ? { ...s!, ttl } : s));
        }
        setOpen(false);
      } else {
        window.alert(reply.error || 'Failed to update TTL');
      }
    } catch (err) {
      window.alert(message(err) || 'Error updating TTL');
    } finally {
      setSaving(false);
    }
  };

  return { open, setOpen, openFor, text, setText, saving, save };
}

/** The server's INFO, read when its dialog opens. */
export function useRedisInfo(conn: RefObject<ConnectionProfile>) {
  const [open, setOpen] = useState(false);
  const [info, setInfo] = useState<ServerInfo | null>(null);
  const [loading, setLoading] = useState(false);

  const show = async () => {
    setOpen(true);
    setLoading(true);
    try {
      const reply = await backendApi.getRedisInfo(conn.current, 0);
      if (reply.success && reply.info) setInfo(reply.info);
    } catch (err) {
      console.error('Failed to load Redis info:', err);
    } finally {
      setLoading(false);
    }
  };

  return { open, setOpen, info, loading, show };
}
