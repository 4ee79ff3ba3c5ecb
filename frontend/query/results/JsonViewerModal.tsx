// A JSON cell value as a tree or as indented text.
import { useEffect, useMemo, useState } from 'react';
import { Check, ChevronDown, ChevronRight, Copy, X } from 'lucide-react';
import { utf8Size } from './exports';
import { DialogFrame, showToast } from '../deps';

interface Props {
  isOpen: boolean;
  columnName: string;
  rawValue: string;
  isDark?: boolean;
  onClose: () => void;
}

type Path = string;

function collectPaths(value: unknown, path: Path, out: Set<Path>) {
  if (value && typeof value === 'object') {
    out.add(path);
    for (const [k, v] of Object.entries(value)) collectPaths(v, `${path}/${k}`, out);
  }
}

function Node({
  k,
  value,
  path,
  last,
  expanded,
  toggle,
  search,
}: {
  k?: string;
  value: unknown;
  path: Path;
  last: boolean;
  expanded: Set<Path>;
  toggle: (p: Path) => void;
  search: string;
}) {
  const needle = search.trim().toLowerCase();
  const keyHit = !!needle && k !== undefined && k.toLowerCase().includes(needle);
  const keyLabel = k !== undefined ? <span className="text-[var(--text-main)]">&quot;{k}&quot;: </span> : null;
  if (value && typeof value === 'object') {
    const isArr = Array.isArray(value);
    const entries = Object.entries(value);
    const open = expanded.has(path);
    return (
      <div>
        <div
          className={`flex cursor-pointer items-center ${keyHit ? 'bg-yellow-200/60' : ''}`}
          onClick={() => toggle(path)}
        >
          {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
          {keyLabel}
          <span className="text-[var(--text-muted)]">
            {isArr ? `Array[${entries.length}]` : `{${entries.length} keys}`}
          </span>
        </div>
        {open && (
          <div style={{ paddingLeft: 16 }}>
            {entries.map(([ck, cv], i) => (
              <Node
                key={ck}
                k={ck}
                value={cv}
                path={`${path}/${ck}`}
                last={i === entries.length - 1}
                expanded={expanded}
                toggle={toggle}
                search={search}
              />
            ))}
          </div>
        )}
      </div>
    );
  }
  const text = value === null ? 'null' : String(value);
  const hit = keyHit || (!!needle && text.toLowerCase().includes(needle));
  const cls =
    value === null
      ? 'text-red-500'
      : typeof value === 'string'
        ? 'text-blue-500'
        : typeof value === 'number'
          ? 'text-purple-500'
          : typeof value === 'boolean'
            ? 'text-red-500'
            : '';
  return (
    <div className={`pl-3 ${hit ? 'bg-yellow-200/60' : ''}`}>
      {keyLabel}
      <span className={cls}>{typeof value === 'string' ? `"${value}"` : text}</span>
      {!last && ','}
    </div>
  );
}

export default function JsonViewerModal({ isOpen, columnName, rawValue, onClose }: Props) {
  const parsed = useMemo(() => {
    try {
      return { ok: true as const, value: JSON.parse(rawValue) as unknown };
    } catch {
      return { ok: false as const, value: undefined };
    }
  }, [rawValue]);
  const pretty = parsed.ok ? JSON.stringify(parsed.value, null, 2) : rawValue;
  const [view, setView] = useState<'tree' | 'raw'>('tree');
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState<Set<Path>>(() => new Set(['']));
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, onClose]);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(t);
  }, [copied]);

  if (!isOpen) return null;
  const toggle = (p: Path) =>
    setExpanded((s) => {
      const n = new Set(s);
      if (n.has(p)) n.delete(p);
      else n.add(p);
      return n;
    });
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(pretty);
      setCopied(true);
      showToast('JSON copied to clipboard', 'success');
    } catch (err) {
      console.warn('Clipboard write error:', err);
    }
  };
  const btn = 'rounded border border-[var(--border)] px-2 py-0.5 text-xs hover:bg-[var(--bg-hover)]';
  return (
    <DialogFrame
      bare
      title="JSON Viewer"
      onClose={onClose}
      onBackdrop={onClose}
      overlayClassName="fixed inset-0 z-[60] flex items-center justify-center bg-black/40"
      overlayTestId="json-viewer"
      className="flex max-h-[80vh] w-[720px] flex-col rounded-lg border border-[var(--border)] bg-[var(--bg-window)] text-[var(--text-main)] shadow-xl"
    >
      <div className="flex items-center gap-2 border-b border-[var(--border)] px-3 py-2">
        <strong>JSON Viewer</strong>
        <span className="text-xs text-[var(--text-muted)]">Column: {columnName}</span>
        <div className="ml-auto flex gap-1">
          <button className={btn} disabled={!parsed.ok} onClick={() => setView('tree')}>
            Tree
          </button>
          <button className={btn} onClick={() => setView('raw')}>
            Raw
          </button>
          <button className={btn} onClick={onClose} aria-label="Close">
            <X size={12} />
          </button>
        </div>
      </div>
      <div className="flex items-center gap-2 px-3 py-2">
        <input
          className="flex-1 rounded border border-[var(--border)] bg-transparent px-2 py-1 text-xs"
          placeholder="Search keys or values..."
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        {view === 'tree' && parsed.ok && (
          <>
            <button
              className={btn}
              title="Expand All Nodes"
              onClick={() => {
                const s = new Set<Path>();
                collectPaths(parsed.value, '', s);
                setExpanded(s);
              }}
            >
              Expand
            </button>
            <button className={btn} title="Collapse All Nodes" onClick={() => setExpanded(new Set())}>
              Collapse
            </button>
          </>
        )}
        <button className={btn} onClick={copy}>
          {copied ? (
            <>
              <Check size={12} className="inline" /> Copied
            </>
          ) : (
            <>
              <Copy size={12} className="inline" /> Copy
            </>
          )}
        </button>
      </div>
      <div className="flex-1 overflow-auto px-3 py-2 font-mono text-xs">
        {view === 'tree' && parsed.ok ? (
          <Node value={parsed.value} path="" last expanded={expanded} toggle={toggle} search={search} />
        ) : (
          <pre className="whitespace-pre-wrap">{pretty}</pre>
        )}
      </div>
      <div className="flex justify-between border-t border-[var(--border)] px-3 py-1 text-xs text-[var(--text-muted)]">
        <span>{parsed.ok ? 'Valid JSON' : 'Raw Text (Invalid JSON)'}</span>
        <span>Size: {utf8Size(rawValue)} bytes</span>
      </div>
    </DialogFrame>
  );
}
