// The value pane: the selected key's head (type, name, TTL, refresh, delete) and its value by type.
// Only string values are editable, and only when they came back whole and as UTF-8 text.
import { useEffect, useState } from 'react';
import { Check, Clock, Copy, Key, Loader2, RefreshCw, Trash2 } from 'lucide-react';
import type { RedisKeyEntry } from '../deps';
import {
  ACCENT,
  BINARY_KEY_NOTE,
  BINARY_NOTE,
  CR_NOTE,
  ERROR_RED,
  TTL_AMBER,
  cellText,
  hasCarriageReturn,
  hashEntries,
  listItems,
  stringReadOnly,
  truncationNote,
  ttlLabel,
  typeColour,
} from './redisModel';

/** A value as read, with the key it belongs to. */
export interface LoadedValue {
  key: string;
  keyHex?: string;
  value: unknown;
  binary: boolean;
  truncated: boolean;
  total?: number;
  shown?: number;
}

export interface RedisValueViewProps {
  selected: RedisKeyEntry | null;
  loaded: LoadedValue | null;
  loading: boolean;
  error: string | null;
  stringText: string;
  stringFormat: 'raw' | 'json';
  saving: boolean;
  onStringText: (text: string) => void;
  onRawFormat: () => void;
  onJsonFormat: () => void;
  onSave: () => void;
  onRefresh: () => void;
  onDelete: () => void;
  onOpenTtl: () => void;
}

const cellStyle = { borderBottom: '1px solid var(--border)' } as const;

function ValueTable({ heads, rows }: { heads: string[]; rows: string[][] }) {
  return (
    <table className="w-full border-collapse font-mono text-[12px]" data-testid="redis-value-table">
      <thead>
        <tr>
          {heads.map((h) => (
            <th
              key={h}
              className="sticky top-0 px-2 py-1 text-left font-semibold"
              style={{ ...cellStyle, background: 'var(--bg-card, var(--bg-window))' }}
            >
              {h}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((row, i) => (
          <tr key={i}>
            {row.map((cell, j) => (
              <td key={j} className="whitespace-pre-wrap break-all px-2 py-1 align-top" style={cellStyle}>
                {cell}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Note({ text }: { text: string }) {
  return (
    <div
      className="rounded px-2 py-1 text-[11px]"
      role="note"
      style={{ background: 'rgba(217, 119, 6, 0.1)', color: TTL_AMBER }}
    >
      {text}
    </div>
  );
}

export function RedisValueView(p: RedisValueViewProps) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1500);
    return () => window.clearTimeout(timer);
  }, [copied]);

  if (!p.selected) {
    return (
      <div
        className="flex flex-1 flex-col items-center justify-center gap-2 text-[var(--text-muted)]"
        data-testid="redis-value-view"
      >
        <Key size={28} color={ACCENT} />
        <div className="text-[13px] font-semibold">Select a Redis key to inspect and edit</div>
        <div>Supports String, Hash, List, Set, and Sorted Set data types with live TTL management.</div>
      </div>
    );
  }
  const entry = p.selected;
  const colour = typeColour(entry.type);
  const copyName = () => {
    void navigator.clipboard?.writeText(entry.key).then(
      () => setCopied(true),
      () => undefined,
    );
  };

  let body: React.ReactNode;
  if (p.loading) {
    body = (
      <div className="flex items-center justify-center gap-2 p-6 text-[var(--text-muted)]">
        <Loader2 size={14} className="animate-spin" /> Loading key value...
      </div>
    );
  } else if (p.error) {
    body = <div className="p-3" style={{ color: ERROR_RED }} role="alert">{`Failed to fetch value: ${p.error}`}</div>;
  } else if (!p.loaded) {
    body = null;
  } else {
    const loaded = p.loaded;
    const note = truncationNote(entry.type, loaded);
    const carriageReturns = entry.type === 'string' && hasCarriageReturn(loaded.value);
    const readOnly = stringReadOnly(entry, loaded);
    const notes = (
      <>
        {entry.binary && <Note text={BINARY_KEY_NOTE} />}
        {loaded.binary && <Note text={BINARY_NOTE} />}
        {carriageReturns && <Note text={CR_NOTE} />}
        {note && <Note text={note} />}
      </>
    );
    if (entry.type === 'string') {
      const formatButton = (label: string, active: boolean, onClick: () => void) => (
        <button
          type="button"
          onClick={onClick}
          aria-pressed={active}
          className="rounded px-2 py-1 text-[11px] font-semibold"
          style={{
            border: `1px solid ${active ? ACCENT : 'var(--border)'}`,
            color: active ? ACCENT : 'var(--text-muted)',
          }}
        >
          {label}
        </button>
      );
      body = (
        <div className="flex min-h-0 flex-1 flex-col gap-2 p-3">
          {notes}
          <div className="flex items-center gap-1">
            {formatButton('Raw Text', p.stringFormat === 'raw', p.onRawFormat)}
            {formatButton('JSON Formatted', p.stringFormat === 'json', p.onJsonFormat)}
            <div className="flex-1" />
            <button
              type="button"
              className="btn-primary"
              disabled={p.saving || readOnly}
              onClick={p.onSave}
              title={readOnly ? 'This value is read-only here' : undefined}
            >
              {p.saving ? 'Saving...' : 'Save Value'}
            </button>
          </div>
          <textarea
            className="form-input min-h-0 flex-1 resize-none font-mono"
            aria-label="String value"
            spellCheck={false}
            value={p.stringText}
            readOnly={readOnly}
            onChange={(e) => p.onStringText(e.target.value)}
            style={{ background: 'var(--bg-window)', color: 'var(--text-main)' }}
          />
        </div>
      );
    } else {
      let heading: string;
      let table: React.ReactNode;
      if (entry.type === 'hash') {
        const fields = hashEntries(loaded.value);
        heading = `Hash Fields (${fields.length})`;
        table = <ValueTable heads={['Field', 'Value']} rows={fields.map(([f, v]) => [f, cellText(v)])} />;
      } else if (entry.type === 'list') {
        const items = listItems(loaded.value);
        heading = `List Items (${items.length})`;
        table = <ValueTable heads={['Index', 'Value']} rows={items.map((v, i) => [`#${i}`, cellText(v)])} />;
      } else {
        const members = listItems(loaded.value);
        heading = `Members (${members.length})`;
        table = <ValueTable heads={['Member']} rows={members.map((v) => [cellText(v)])} />;
      }
      body = (
        <div className="flex min-h-0 flex-1 flex-col gap-2 p-3">
          {notes}
          <div className="font-semibold">{heading}</div>
          <div className="min-h-0 flex-1 overflow-auto rounded" style={{ border: '1px solid var(--border)' }}>
            {table}
          </div>
        </div>
      );
    }
  }

  return (
    <div className="flex min-w-0 flex-1 flex-col" data-testid="redis-value-view">
      <div className="flex items-center gap-2 px-3 py-2" style={{ borderBottom: '1px solid var(--border)' }}>
        <span
          className="rounded px-1.5 py-0.5 text-[10px] font-bold"
          data-testid="redis-value-type"
          style={{ color: colour, background: `${colour}1f`, border: `1px solid ${colour}4d` }}
        >
          {(entry.type ?? '').toUpperCase()}
        </span>
        <span className="min-w-0 truncate font-mono font-semibold" data-testid="redis-value-key">
          {entry.key}
        </span>
        <button type="button" title="Copy key name" aria-label="Copy key name" onClick={copyName} className="shrink-0">
          {copied ? <Check size={13} color="#1a7f37" /> : <Copy size={13} color={ACCENT} />}
        </button>
        <div className="flex-1" />
        <button
          type="button"
          onClick={p.onOpenTtl}
          className="flex items-center gap-1 rounded px-2 py-1"
          style={{ border: '1px solid var(--border)' }}
          data-testid="redis-ttl-button"
        >
          <Clock size={12} color={TTL_AMBER} /> {`TTL: ${ttlLabel(entry.ttl)}`}
        </button>
        <button type="button" title="Refresh value" aria-label="Refresh value" onClick={p.onRefresh}>
          <RefreshCw size={14} color={ACCENT} className={p.loading ? 'animate-spin' : ''} />
        </button>
        <button type="button" title="Delete key" aria-label="Delete key" onClick={p.onDelete}>
          <Trash2 size={14} color={ERROR_RED} />
        </button>
      </div>
      {body}
    </div>
  );
}
