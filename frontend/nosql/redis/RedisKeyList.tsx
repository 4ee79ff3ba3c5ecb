// The key list pane: database, pattern, type chips, key rows and the footer with Add and Flush.
import { Info, Loader2, Plus, RefreshCw, Trash2, Zap } from 'lucide-react';
import type { RedisKeyEntry } from '../deps';
import { ACCENT, ERROR_RED, REDIS_DB_COUNT, TYPE_FILTERS, typeColour, type RedisTypeFilter } from './redisModel';

export interface RedisKeyListProps {
  db: number;
  pattern: string;
  typeFilter: RedisTypeFilter;
  keys: RedisKeyEntry[];
  totalCount: number;
  listing: boolean;
  listError: string | null;
  selectedKey: RedisKeyEntry | null;
  onSelectDb: (db: number) => void;
  onPatternChange: (text: string) => void;
  onSubmit: () => void;
  onTypeFilter: (filter: RedisTypeFilter) => void;
  onOpenKey: (entry: RedisKeyEntry) => void;
  onDeleteKey: (entry: RedisKeyEntry) => void;
  onOpenInfo: () => void;
  onOpenAdd: () => void;
  onFlush: () => void;
}

const iconButton =
  'flex h-7 w-7 shrink-0 items-center justify-center rounded hover:bg-[var(--bg-hover)] disabled:opacity-50';

export function RedisKeyList(p: RedisKeyListProps) {
  const isSelected = (k: RedisKeyEntry) =>
    p.selectedKey?.key === k.key && (p.selectedKey?.keyHex ?? '') === (k.keyHex ?? '');
  return (
    <div
      className="flex h-full w-[320px] shrink-0 flex-col"
      style={{ borderRight: '1px solid var(--border)' }}
      data-testid="redis-key-list"
    >
      <div className="flex flex-col gap-2 p-2" style={{ borderBottom: '1px solid var(--border)' }}>
        <div className="flex items-center gap-1">
          <select
            className="form-input min-w-0 flex-1"
            aria-label="Database"
            value={p.db}
            onChange={(e) => p.onSelectDb(parseInt(e.target.value, 10))}
            style={{ background: 'var(--bg-window)', color: 'var(--text-main)' }}
          >
            {Array.from({ length: REDIS_DB_COUNT }, (_, n) => (
              <option key={n} value={n}>{`Database ${n} (db${n})`}</option>
            ))}
          </select>
          <button
            type="button"
            className={iconButton}
            title="Redis Server Info"
            aria-label="Redis Server Info"
            onClick={p.onOpenInfo}
          >
            <Info size={15} color={ACCENT} />
          </button>
        </div>
        <div className="flex items-center gap-1">
          <input
            className="form-input min-w-0 flex-1 font-mono"
            placeholder="Pattern (e.g. user:*, *)..."
            aria-label="Key pattern"
            value={p.pattern}
            onChange={(e) => p.onPatternChange(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') p.onSubmit();
            }}
            style={{ background: 'var(--bg-window)', color: 'var(--text-main)' }}
          />
          <button
            type="button"
            className={iconButton}
            title="Search / Refresh Keys"
            aria-label="Search / Refresh Keys"
            disabled={p.listing}
            onClick={p.onSubmit}
          >
            <RefreshCw size={14} className={p.listing ? 'animate-spin' : ''} />
          </button>
        </div>
        <div className="flex flex-wrap gap-1">
          {TYPE_FILTERS.map((f) => {
            const active = p.typeFilter === f;
            return (
              <button
                key={f}
                type="button"
                aria-pressed={active}
                onClick={() => p.onTypeFilter(f)}
                className="rounded px-2 py-0.5 text-[10px] font-semibold"
                style={{
                  border: `1px solid ${active ? ACCENT : 'var(--border)'}`,
                  background: active ? 'rgba(220, 38, 38, 0.1)' : 'transparent',
                  color: active ? ACCENT : 'var(--text-muted)',
                }}
              >
                {f.toUpperCase()}
              </button>
            );
          })}
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-auto" data-testid="redis-key-rows">
        {p.listing ? (
          <div className="flex items-center justify-center gap-2 p-6 text-[var(--text-muted)]">
            <Loader2 size={14} className="animate-spin" /> Scanning keys...
          </div>
        ) : p.listError ? (
          <div className="p-3" style={{ color: ERROR_RED }} role="alert">
            {p.listError}
          </div>
        ) : p.keys.length === 0 ? (
          <div className="p-6 text-center text-[var(--text-muted)]">{`No keys found in db${p.db}.`}</div>
        ) : (
          p.keys.map((k) => {
            const selected = isSelected(k);
            return (
              // The row holds two buttons side by side (open the key, delete it), never one inside the other.
              <div
                key={`${k.keyHex ?? ''}|${k.key}`}
                data-testid="redis-key-row"
                data-key={k.key}
                className="group flex items-center gap-2 pr-2 hover:bg-[var(--bg-hover)]"
                style={{
                  background: selected ? 'rgba(220, 38, 38, 0.08)' : undefined,
                  borderLeft: `3px solid ${selected ? ACCENT : 'transparent'}`,
                }}
              >
                <button
                  type="button"
                  aria-current={selected ? 'true' : undefined}
                  onClick={() => p.onOpenKey(k)}
                  className="flex min-w-0 flex-1 cursor-pointer items-center gap-2 py-1 pl-2 text-left"
                >
                  <span
                    className="w-12 shrink-0 rounded px-1 text-center text-[9px] font-bold text-white"
                    style={{ background: typeColour(k.type) }}
                  >
                    {(k.type ?? '').toUpperCase()}
                  </span>
                  <span
                    className="min-w-0 flex-1 truncate font-mono"
                    title={k.key}
                    style={{ color: selected ? ACCENT : undefined, fontWeight: selected ? 700 : undefined }}
                  >
                    {k.key}
                  </span>
                  {k.ttl === -1 ? (
                    <span className="shrink-0 text-[var(--text-muted)]" data-testid="redis-key-ttl">
                      ∞
                    </span>
                  ) : (
                    <span
                      className="shrink-0"
                      style={{ color: '#ea580c' }}
                      data-testid="redis-key-ttl"
                    >{`${k.ttl}s`}</span>
                  )}
                </button>
                <button
                  type="button"
                  title={`Delete key ${k.key}`}
                  aria-label={`Delete key ${k.key}`}
                  className="shrink-0 text-[var(--text-muted)] hover:text-[#cf222e]"
                  onClick={(e) => {
                    e.stopPropagation();
                    p.onDeleteKey(k);
                  }}
                >
                  <Trash2 size={13} />
                </button>
              </div>
            );
          })
        )}
      </div>
      <div
        className="flex items-center justify-between gap-2 px-2 py-1.5"
        style={{ borderTop: '1px solid var(--border)' }}
      >
        <span
          className="text-[var(--text-muted)]"
          data-testid="redis-key-count"
        >{`${p.keys.length} / ${p.totalCount} keys`}</span>
        <div className="flex items-center gap-1">
          <button type="button" className="btn-secondary flex items-center gap-1" onClick={p.onOpenAdd}>
            <Plus size={13} /> Add
          </button>
          <button
            type="button"
            className={iconButton}
            title="Flush entire DB (requires PIN)"
            aria-label="Flush entire DB (requires PIN)"
            onClick={p.onFlush}
          >
            <Zap size={15} color={ERROR_RED} />
          </button>
        </div>
      </div>
    </div>
  );
}
