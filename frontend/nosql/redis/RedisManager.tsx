// The Redis key manager tab: holds all state and every operation (useRedisManager); the key list, the
// value pane and the dialogs only show state and call back.
import { useEffect, useState } from 'react';
import type { ConnectionProfile } from '../deps';
import { RedisAddKeyDialog, RedisInfoDialog, RedisTtlDialog } from './RedisDialogs';
import { RedisKeyList } from './RedisKeyList';
import { RedisValueView } from './RedisValueView';
import { displayedKeys, type RedisTypeFilter } from './redisModel';
import {
  sameKey,
  useAddKeyDialog,
  useLatest,
  useRedisInfo,
  useRedisKeys,
  useRedisValue,
  useTtlDialog,
} from './useRedisManager';

export interface RedisManagerProps {
  connection?: ConnectionProfile | null;
  initialDb?: number;
}

export function RedisManager({ connection, initialDb = 0 }: RedisManagerProps) {
  const conn = (connection ?? {}) as ConnectionProfile;
  const [db, setDb] = useState(initialDb);
  const [pattern, setPattern] = useState('*');
  const [typeFilter, setTypeFilter] = useState<RedisTypeFilter>('all');
  const dbRef = useLatest(db);
  const patternRef = useLatest(pattern);
  const connRef = useLatest(conn);

  const value = useRedisValue(connRef, dbRef);
  const keys = useRedisKeys(connRef, dbRef, patternRef, value);
  const { list, setKeys } = keys;
  const { selected, clear, setSelected } = value;
  const add = useAddKeyDialog(connRef, dbRef, (forDb) => void list(forDb, patternRef.current));
  const ttl = useTtlDialog(connRef, dbRef, selected, { setKeys, setSelected });
  const info = useRedisInfo(connRef);

  useEffect(() => {
    clear();
    void list(db, patternRef.current);
  }, [db, conn.id, list, clear, patternRef]);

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
        keys={displayedKeys(keys.keys, typeFilter)}
        totalCount={keys.totalCount}
        listing={keys.listing}
        listError={keys.listError}
        selectedKey={selected}
        onSelectDb={setDb}
        onPatternChange={setPattern}
        onSubmit={() => void list(db, pattern)}
        onTypeFilter={setTypeFilter}
        onOpenKey={(entry) => void value.load(entry)}
        onDeleteKey={(entry) => void keys.remove(entry)}
        onOpenInfo={() => void info.show()}
        onOpenAdd={() => add.setOpen(true)}
        onFlush={keys.flush}
      />
      <RedisValueView
        selected={selected}
        loaded={sameKey(selected, value.loaded) ? value.loaded : null}
        loading={value.loading}
        error={value.error}
        stringText={value.text.text}
        stringFormat={value.text.format}
        saving={value.save.saving}
        onStringText={value.text.setText}
        onRawFormat={() => value.text.setFormat('raw')}
        onJsonFormat={value.text.showJson}
        onSave={() => void value.save.saveString()}
        onRefresh={() => selected && void value.load(selected)}
        onDelete={() => selected && void keys.remove(selected)}
        onOpenTtl={() => ttl.openFor(selected)}
      />
      {add.open && (
        <RedisAddKeyDialog
          form={add.form}
          creating={add.creating}
          onChange={add.setForm}
          onCancel={() => add.setOpen(false)}
          onCreate={() => void add.create()}
        />
      )}
      {ttl.open && selected && (
        <RedisTtlDialog
          keyName={selected.key}
          text={ttl.text}
          saving={ttl.saving}
          onChange={ttl.setText}
          onCancel={() => ttl.setOpen(false)}
          onSave={() => void ttl.save()}
        />
      )}
      {info.open && <RedisInfoDialog info={info.info} loading={info.loading} onClose={() => info.setOpen(false)} />}
    </div>
  );
}

export default RedisManager;
