// The Redis key manager tab: holds all state and every operation; the key list, the value pane and the
// dialogs only show state and call back. Outcomes of writes are shown with the web view's own alert.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi, type RedisInfoReply, requirePin, type ConnectionProfile, type RedisKeyEntry } from '../deps';
import { RedisAddKeyDialog, RedisInfoDialog, RedisTtlDialog, type AddKeyForm } from './RedisDialogs';
import { RedisKeyList } from './RedisKeyList';
import { RedisValueView, type LoadedValue } from './RedisValueView';
import {
  MANAGER_KEY_LIMIT,
  RequestSequence,
  displayedKeys,
  formatJsonText,
  newKeyTtl,
  newKeyValue,
  parsesAsJson,
  stringTextOf,
  stringReadOnly,
  ttlDialogValue,
  type RedisTypeFilter,
} from './redisModel';

export interface RedisManagerProps {
  connection?: ConnectionProfile | null;
  initialDb?: number;
}

type ServerInfo = NonNullable<RedisInfoReply['info']>;

const message = (err: unknown) => (err instanceof Error ? err.message : err ? String(err) : '');
type KeyRef = { key: string; keyHex?: string } | null;
const sameKey = (a: KeyRef, b: KeyRef) => !!a && !!b && a.key === b.key && (a.keyHex ?? '') === (b.keyHex ?? '');

export function RedisManager({ connection, initialDb = 0 }: RedisManagerProps) {
  const conn = (connection ?? {}) as ConnectionProfile;
  const [db, setDb] = useState(initialDb);
  const [pattern, setPattern] = useState('*');
  const [typeFilter, setTypeFilter] = useState<RedisTypeFilter>('all');
  const [keys, setKeys] = useState<RedisKeyEntry[]>([]);
  const [totalCount, setTotalCount] = useState(0);
  const [listing, setListing] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [selected, setSelected] = useState<RedisKeyEntry | null>(null);
  const [loaded, setLoaded] = useState<LoadedValue | null>(null);
  const [valueLoading, setValueLoading] = useState(false);
  const [valueError, setValueError] = useState<string | null>(null);
  const [stringText, setStringText] = useState('');
  const [stringFormat, setStringFormat] = useState<'raw' | 'json'>('raw');
  const [savingValue, setSavingValue] = useState(false);
  const [addOpen, setAddOpen] = useState(false);
  const [addForm, setAddForm] = useState<AddKeyForm>({ name: '', value: '', type: 'string', ttlText: '-1' });
  const [creating, setCreating] = useState(false);
  const [ttlOpen, setTtlOpen] = useState(false);
  const [ttlText, setTtlText] = useState('-1');
  const [ttlSaving, setTtlSaving] = useState(false);
  const [infoOpen, setInfoOpen] = useState(false);
  const [info, setInfo] = useState<ServerInfo | null>(null);
  const [infoLoading, setInfoLoading] = useState(false);

  // Replies for a database or key the user has left are dropped: each kind of request has its sequence,
  // and the refs below always hold the newest choice for the guards of late replies.
  const listSeq = useRef(new RequestSequence());
  const valueSeq = useRef(new RequestSequence());
  const dbRef = useRef(db);
  dbRef.current = db;
  const selectedRef = useRef(selected);
  selectedRef.current = selected;
  const patternRef = useRef(pattern);
  patternRef.current = pattern;
  const connRef = useRef(conn);
  connRef.current = conn;

  const listKeys = useCallback(async (forDb: number, forPattern: string) => {
    const ticket = listSeq.current.begin();
    setListing(true);
    setListError(null);
    try {
      const reply = await backendApi.getRedisKeys(connRef.current, forDb, forPattern || '*', MANAGER_KEY_LIMIT);
      if (!listSeq.current.current(ticket)) return;
      if (reply.success) {
        setKeys(reply.keys ?? []);
        setTotalCount(reply.totalCount ?? 0);
      } else {
        setListError(reply.error || 'Failed to scan Redis keys');
      }
    } catch (err) {
      if (listSeq.current.current(ticket)) setListError(message(err) || 'Failed connecting to Redis');
    } finally {
      if (listSeq.current.current(ticket)) setListing(false);
    }
  }, []);

  const clearSelection = useCallback(() => {
    valueSeq.current.invalidate();
    setSelected(null);
    setLoaded(null);
    setValueLoading(false);
    setValueError(null);
  }, []);

  useEffect(() => {
    clearSelection();
    void listKeys(db, patternRef.current);
  }, [db, conn.id, listKeys, clearSelection]);

  const loadValue = useCallback(async (entry: RedisKeyEntry) => {
    const ticket = valueSeq.current.begin();
    const forDb = dbRef.current;
    setSelected({ ...entry });
    setValueLoading(true);
    setValueError(null);
    try {
      const reply = await backendApi.getRedisValue(connRef.current, forDb, entry.key, entry.keyHex);
      if (!valueSeq.current.current(ticket)) return;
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
        if (entry.type === 'string') {
          const text = stringTextOf(reply.value);
          setStringText(text);
          setStringFormat(parsesAsJson(text) ? 'json' : 'raw');
        }
      } else {
        setValueError(reply.error || 'Failed to get value');
      }
    } catch (err) {
      if (valueSeq.current.current(ticket)) setValueError(message(err) || 'Error loading value');
    } finally {
      if (valueSeq.current.current(ticket)) setValueLoading(false);
    }
  }, []);

  const showJsonFormat = () => {
    const formatted = formatJsonText(stringText);
    if ('error' in formatted) {
      window.alert(formatted.error);
      return;
    }
    setStringText(formatted.text);
    setStringFormat('json');
  };

  const saveString = async () => {
    const entry = selected;
    if (!entry || !loaded || !sameKey(entry, loaded)) return;
    if (stringReadOnly(entry, loaded)) return;
    const forDb = db;
    const text = stringText;
    setSavingValue(true);
    try {
      const reply = await backendApi.setRedisValue(conn, forDb, entry.key, 'string', text, entry.ttl);
      if (reply.success) {
        if (dbRef.current === forDb && sameKey(selectedRef.current, entry))
          setLoaded((l) => (l && l.key === entry.key ? { ...l, value: text } : l));
        window.alert('Value saved successfully!');
      } else {
        window.alert(reply.error || 'Failed to save value');
      }
    } catch (err) {
      window.alert(message(err) || 'Failed to save value');
    } finally {
      setSavingValue(false);
    }
  };

  const createKey = async () => {
    const name = addForm.name.trim();
    if (!name) return;
    const forDb = db;
    setCreating(true);
    try {
      const reply = await backendApi.setRedisValue(
        conn,
        forDb,
        name,
        addForm.type,
        newKeyValue(addForm.type, addForm.value),
        newKeyTtl(addForm.ttlText),
      );
      if (reply.success) {
        setAddOpen(false);
        setAddForm((f) => ({ ...f, name: '', value: '' }));
        if (dbRef.current === forDb) void listKeys(forDb, patternRef.current);
      } else {
        window.alert(reply.error || 'Failed to create key');
      }
    } catch (err) {
      window.alert(message(err) || 'Error creating key');
    } finally {
      setCreating(false);
    }
  };

  const saveTtl = async () => {
    const entry = selected;
    if (!entry) return;
    const forDb = db;
    const ttl = ttlDialogValue(ttlText);
    setTtlSaving(true);
    try {
      const reply = await backendApi.setRedisTTL(conn, forDb, entry.key, ttl, entry.keyHex);
      if (reply.success) {
        if (dbRef.current === forDb) {
          setKeys((list) => list.map((k) => (sameKey(k, entry) ? { ...k, ttl } : k)));
          setSelected((s) => (sameKey(s, entry) ? { ...s!, ttl } : s));
        }
        setTtlOpen(false);
      } else {
        window.alert(reply.error || 'Failed to update TTL');
      }
    } catch (err) {
      window.alert(message(err) || 'Error updating TTL');
    } finally {
      setTtlSaving(false);
    }
  };

  const deleteKey = async (entry: RedisKeyEntry) => {
    if (!window.confirm(`Are you sure you want to delete key "${entry.key}"?`)) return;
    const forDb = db;
    try {
      const reply = await backendApi.deleteRedisKey(conn, forDb, entry.key, entry.keyHex);
      if (reply.success) {
        if (dbRef.current !== forDb) return;
        setKeys((list) => list.filter((k) => !sameKey(k, entry)));
        if (sameKey(selectedRef.current, entry)) clearSelection();
      } else {
        window.alert(reply.error || 'Failed to delete key');
      }
    } catch (err) {
      window.alert(message(err) || 'Error deleting key');
    }
  };

  const flushDb = () => {
    const n = db;
    requirePin({
      title: 'Confirm Flush Redis Database',
      actionDescription: `FLUSHDB: Delete all keys in DB ${n}`,
      warningText: `This will permanently delete all keys stored in DB ${n} on ${conn.name ?? ''}.`,
      onVerified: async () => {
        try {
          const reply = await backendApi.flushRedisDB(conn, n);
          if (reply.success) {
            if (dbRef.current === n) {
              clearSelection();
              void listKeys(n, patternRef.current);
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

  const openInfo = async () => {
    setInfoOpen(true);
    setInfoLoading(true);
    try {
      const reply = await backendApi.getRedisInfo(conn, 0);
      if (reply.success && reply.info) setInfo(reply.info);
    } catch (err) {
      console.error('Failed to load Redis info:', err);
    } finally {
      setInfoLoading(false);
    }
  };

  const shown = displayedKeys(keys, typeFilter);

  return (
    <div
      className="flex h-full min-h-0 text-[12px]"
      style={{ background: 'var(--bg-window)', color: 'var(--text-main)' }}
      data-testid="redis-manager"
    >
      <RedisKeyList
        db={db}
        pattern={pattern}
        typeFilter={typeFilter}
        keys={shown}
        totalCount={totalCount}
        listing={listing}
        listError={listError}
        selectedKey={selected}
        onSelectDb={setDb}
        onPatternChange={setPattern}
        onSubmit={() => void listKeys(db, pattern)}
        onTypeFilter={setTypeFilter}
        onOpenKey={(entry) => void loadValue(entry)}
        onDeleteKey={(entry) => void deleteKey(entry)}
        onOpenInfo={() => void openInfo()}
        onOpenAdd={() => setAddOpen(true)}
        onFlush={flushDb}
      />
      <RedisValueView
        selected={selected}
        loaded={sameKey(selected, loaded) ? loaded : null}
        loading={valueLoading}
        error={valueError}
        stringText={stringText}
        stringFormat={stringFormat}
        saving={savingValue}
        onStringText={setStringText}
        onRawFormat={() => setStringFormat('raw')}
        onJsonFormat={showJsonFormat}
        onSave={() => void saveString()}
        onRefresh={() => selected && void loadValue(selected)}
        onDelete={() => selected && void deleteKey(selected)}
        onOpenTtl={() => {
          if (selected) {
            setTtlText(String(selected.ttl));
            setTtlOpen(true);
          }
        }}
      />
      {addOpen && (
        <RedisAddKeyDialog
          form={addForm}
          creating={creating}
          onChange={setAddForm}
          onCancel={() => setAddOpen(false)}
          onCreate={() => void createKey()}
        />
      )}
      {ttlOpen && selected && (
        <RedisTtlDialog
          keyName={selected.key}
          text={ttlText}
          saving={ttlSaving}
          onChange={setTtlText}
          onCancel={() => setTtlOpen(false)}
          onSave={() => void saveTtl()}
        />
      )}
      {infoOpen && <RedisInfoDialog info={info} loading={infoLoading} onClose={() => setInfoOpen(false)} />}
    </div>
  );
}

export default RedisManager;
