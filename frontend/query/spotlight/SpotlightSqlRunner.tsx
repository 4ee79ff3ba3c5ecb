// A floating runner for one quick statement against the active connection and database.
import { useEffect, useRef, useState } from 'react';
import { Check, Copy, Loader2, Maximize2, X, Zap } from 'lucide-react';
import {
  DialogFrame,
  destructiveHits,
  detectModifyingOps,
  backendApi,
  isPinProtectionActive,
  keyShortcuts,
  requirePin,
  showToast,
  type ConnectionProfile,
} from '../deps';
import { pinActionDescription } from '../run/ConfirmQueryModal';
import type { RunReply } from '../run/runFlow';
import { rowObjects } from '../reply/resultTable';

interface Props {
  isOpen: boolean;
  onClose: () => void;
  connection?: ConnectionProfile | null;
  database?: string;
  onOpenInFullEditor?: (text: string) => void;
  theme?: 'dark' | 'light';
}

interface SpotlightState {
  text: string;
  result: RunReply | null;
  error: string | null;
  elapsed: number | null;
}

// Kept while the workspace lives: closing only hides the overlay.
const kept: SpotlightState = { text: 'SELECT 1 + 1 AS result;', result: null, error: null, elapsed: null };

export const SPOTLIGHT_ROW_LIMIT = 100;

export default function SpotlightSqlRunner({ isOpen, onClose, connection, database, onOpenInFullEditor }: Props) {
  const [text, setTextState] = useState(kept.text);
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<RunReply | null>(kept.result);
  const [error, setError] = useState<string | null>(kept.error);
  const [elapsed, setElapsed] = useState<number | null>(kept.elapsed);
  const [copied, setCopied] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const runningRef = useRef(false);

  const setText = (t: string) => {
    kept.text = t;
    setTextState(t);
  };

  useEffect(() => {
    if (!isOpen) return;
    const t = setTimeout(() => {
      area.current?.focus();
      area.current?.select();
    }, 50);
    return () => clearTimeout(t);
  }, [isOpen]);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(t);
  }, [copied]);

  if (!isOpen) return null;

  const go = async (sqlText: string) => {
    if (!connection) return;
    runningRef.current = true;
    setRunning(true);
    setError(null);
    setResult(null);
    kept.error = null;
    kept.result = null;
    const started = performance.now();
    try {
      const r = (await backendApi.executeUserSql(connection, database, sqlText)) as RunReply;
      const ms = Math.round(performance.now() - started);
      setElapsed(ms);
      kept.elapsed = ms;
      if (r?.success) {
        setResult(r);
        kept.result = r;
      } else {
        const message = r?.error || 'Execution failed';
        setError(message);
        kept.error = message;
      }
    } catch (err) {
      const message = err instanceof Error && err.message ? err.message : 'Database error occurred';
      setError(message);
      kept.error = message;
    } finally {
      runningRef.current = false;
      setRunning(false);
    }
  };

  const run = () => {
    if (!connection || !text.trim() || runningRef.current) return;
    const trimmed = text.trim();
    const hits = detectModifyingOps(trimmed, connection.type);
    if (destructiveHits(hits).length > 0 && isPinProtectionActive()) {
      requirePin({
        title: 'Authorize Destructive Query Execution',
        actionDescription: pinActionDescription(hits, database),
        onVerified: () => go(trimmed),
      });
      return;
    }
    void go(trimmed);
  };

  const rows = rowObjects(result?.rows ?? []);
  const columns = rows.length ? Object.keys(rows[0]) : [];
  const copyJson = async () => {
    try {
      await navigator.clipboard.writeText(JSON.stringify(rows, null, 2));
      showToast('Copied result as JSON', 'success');
      setCopied(true);
    } catch (err) {
      console.warn('Clipboard write error:', err);
    }
  };
  return (
    <DialogFrame
      bare
      title="Spotlight SQL Runner"
      onClose={onClose}
      onBackdrop={onClose}
      overlayClassName="fixed inset-0 z-50 flex items-start justify-center bg-black/30 pt-[12vh]"
      overlayTestId="spotlight"
      initialFocus="textarea"
      className="w-[720px] rounded-xl border border-[var(--border)] bg-[var(--bg-window)] p-3 text-sm text-[var(--text-main)] shadow-2xl"
    >
      <div className="mb-2 flex items-center gap-2">
        <Zap size={16} className="text-amber-500" />
        <strong>Spotlight SQL Runner</strong>
        {connection && (
          <span className="rounded bg-[var(--blue-bg)] px-2 text-xs text-[var(--blue)]">
            {connection.name}
            {database ? ` / ${database}` : ''}
          </span>
        )}
        <button className="ml-auto" onClick={onClose} aria-label="Close" title="Close" data-dialog-close>
          <X size={14} />
        </button>
      </div>
      <textarea
        ref={area}
        rows={3}
        className="w-full resize-none rounded border border-[var(--border)] bg-transparent p-2 font-mono text-xs"
        placeholder="Type SQL query here (e.g. SELECT * FROM users LIMIT 10;)..."
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            run();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            onClose();
          }
        }}
      />
      <div className="mt-2 flex items-center gap-2 text-xs">
        <button
          className="flex items-center gap-1 rounded bg-[var(--blue)] px-3 py-1 text-white disabled:opacity-50"
          disabled={running || !connection}
          aria-keyshortcuts={keyShortcuts('⌘↵')}
          onClick={run}
        >
          {running && <Loader2 size={12} className="animate-spin" />} Execute <span aria-hidden="true">(⌘↵)</span>
        </button>
        <button
          className="flex items-center gap-1 rounded border border-[var(--border)] px-3 py-1"
          onClick={() => {
            onOpenInFullEditor?.(text);
            onClose();
          }}
        >
          <Maximize2 size={12} /> Full Editor
        </button>
        {elapsed !== null && <span className="text-[var(--text-muted)]">{elapsed}ms</span>}
      </div>
      {error && (
        <div className="mt-2 rounded border border-red-500 bg-red-500/10 p-2 text-xs text-red-600">{error}</div>
      )}
      {result && (
        <div className="mt-2 text-xs">
          <div className="mb-1 flex items-center">
            <span data-testid="spotlight-count">{rows.length} row(s) returned</span>
            <button className="ml-auto flex items-center gap-1 text-[var(--blue)]" onClick={() => void copyJson()}>
              {copied ? (
                <>
                  <Check size={12} /> Copied!
                </>
              ) : (
                <>
                  <Copy size={12} /> Copy JSON
                </>
              )}
            </button>
          </div>
          {rows.length === 0 ? (
            <div className="text-[var(--text-muted)]">Query executed successfully with 0 rows returned.</div>
          ) : (
            <div className="max-h-72 overflow-auto">
              <table className="w-full font-mono">
                <thead>
                  <tr>
                    {columns.map((c) => (
                      <th key={c} className="border-b border-[var(--border)] px-2 text-left">
                        {c}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {rows.slice(0, SPOTLIGHT_ROW_LIMIT).map((r, i) => (
                    <tr key={i}>
                      {columns.map((c) => (
                        <td key={c} className="px-2">
                          {r[c] === null || r[c] === undefined
                            ? 'NULL'
                            : typeof r[c] === 'object'
                              ? JSON.stringify(r[c])
                              : String(r[c])}
                        </td>
                      ))}
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      )}
    </DialogFrame>
  );
}
