// The query tab's two toolbars: the title bar (save, format, drawers, layout) and the run bar (connection,
// database, run and explain). The tab owns every action; the run menu's open state is the bar's own.
import { useMemo, useState } from 'react';
import {
  BookOpen,
  Bookmark,
  ChevronDown,
  Eye,
  History,
  Play,
  Save,
  Sparkles,
  Square,
  Columns2,
  Rows2,
  Loader2,
} from 'lucide-react';
import type { DrawerKind } from './QueryDrawer';
import { keyShortcuts, type ConnectionProfile } from '../deps';

export type SplitMode = 'horizontal' | 'vertical' | 'editor-only';

export interface QueryToolbarProps {
  boundId?: string;
  boundName?: string;
  cursor: { line: number; col: number };
  saving: boolean;
  onSave: () => void;
  onSaveAs: () => void;
  onFormat: () => void;
  onToggleDrawer: (kind: DrawerKind) => void;
  onSplit: (mode: SplitMode) => void;
  connection?: ConnectionProfile | null;
  connections: ConnectionProfile[];
  onSelectConnection?: (c: ConnectionProfile) => void;
  database: string;
  /** The connection's databases as listed; the tab's own database is offered even when it is not listed. */
  databases: string[];
  onSelectDatabase?: (db: string) => void;
  executing: boolean;
  selectionText: string;
  onRun: (explicit?: string) => void;
  onExplain: () => void;
}

const btn = 'flex items-center gap-1 rounded px-2 py-1 text-xs hover:bg-[var(--bg-hover)] disabled:opacity-50';

export default function QueryToolbar({
  boundId,
  boundName,
  cursor,
  saving,
  onSave,
  onSaveAs,
  onFormat,
  onToggleDrawer,
  onSplit,
  connection,
  connections,
  onSelectConnection,
  database,
  databases,
  onSelectDatabase,
  executing,
  selectionText,
  onRun,
  onExplain,
}: QueryToolbarProps) {
  const [runMenu, setRunMenu] = useState(false);
  const connOptions = useMemo(() => {
    const list = [...connections];
    if (connection && !list.some((c) => c.id === connection.id)) list.unshift(connection);
    return list;
  }, [connections, connection]);
  const dbOptions = database && !databases.includes(database) ? [database, ...databases] : databases;
  const hasSelection = selectionText.trim().length > 0;

  return (
    <>
      <div className="flex h-[34px] items-center gap-2 border-b border-[var(--border)] bg-[var(--bg-toolbar)] px-2 text-xs">
        <span className="font-semibold">SQL Query Editor</span>
        {boundId && boundName && <span title={`Saved Query: ${boundName}`}>| {boundName}</span>}
        <span className="text-[var(--text-muted)]">
          | Ln {cursor.line}, Col {cursor.col}
        </span>
        <div className="ml-auto flex items-center gap-1">
          <button
            className={`${btn} ${!boundId ? 'text-[var(--blue)]' : ''}`}
            title="Save Query (⌘S / Ctrl+S)"
            onClick={onSave}
            disabled={saving}
          >
            <Save size={13} /> {saving ? 'Saving...' : 'Save'}
          </button>
          <button className={btn} title="Save Query As..." onClick={onSaveAs}>
            <ChevronDown size={13} />
          </button>
          <button className={btn} title="Format SQL Query" onClick={onFormat}>
            <Sparkles size={13} /> Format
          </button>
          <button className={btn} title="Saved Queries for this Database" onClick={() => onToggleDrawer('saved')}>
            <Bookmark size={13} /> Saved
          </button>
          <button className={btn} title="SQL Snippets Library" onClick={() => onToggleDrawer('snippets')}>
            <BookOpen size={13} /> Snippets
          </button>
          <button className={btn} title="Query Execution History" onClick={() => onToggleDrawer('history')}>
            <History size={13} /> History
          </button>
          <button
            className={btn}
            title="Horizontal Split (Editor Top / Results Bottom)"
            onClick={() => onSplit('horizontal')}
          >
            <Rows2 size={13} />
          </button>
          <button
            className={btn}
            title="Vertical Split (Editor Left / Results Right)"
            onClick={() => onSplit('vertical')}
          >
            <Columns2 size={13} />
          </button>
          <button className={btn} title="Editor Full View" onClick={() => onSplit('editor-only')}>
            <Square size={13} />
          </button>
        </div>
      </div>
      <div className="flex h-[42px] items-center gap-2 border-b border-[var(--border)] bg-[var(--bg-subbar)] px-2 text-xs">
        <select
          className="rounded border border-[var(--border)] bg-transparent px-1 py-1"
          aria-label="Connection"
          value={connection?.id ?? ''}
          onChange={(e) => {
            const c = connOptions.find((x) => x.id === e.target.value);
            if (c) onSelectConnection?.(c);
          }}
        >
          {connOptions.length === 0 && <option value="">No Connection</option>}
          {/* A tab without a connection says so, rather than showing one it would not use. */}
          {connOptions.length > 0 && !connection && (
            <option value="" disabled>
              Select Connection...
            </option>
          )}
          {connOptions.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
        <select
          className="rounded border border-[var(--border)] bg-transparent px-1 py-1"
          aria-label="Database"
          value={database}
          onChange={(e) => onSelectDatabase?.(e.target.value)}
        >
          <option value="" disabled>
            Select Database...
          </option>
          {dbOptions.map((d) => (
            <option key={d} value={d}>
              {d}
            </option>
          ))}
        </select>
        <div className="relative flex">
          <button
            className="flex items-center gap-1 rounded-l bg-[var(--blue)] px-3 py-1 text-white disabled:opacity-60"
            title={hasSelection ? 'Run Selected Query (⌘R / ⌘Enter)' : 'Run Query (⌘R / ⌘Enter)'}
            disabled={executing}
            onClick={() => onRun()}
            data-testid="run-button"
          >
            {executing ? <Loader2 size={13} className="animate-spin" /> : <Play size={13} />}
            {executing ? 'Running...' : hasSelection ? 'Run Selected' : 'Run'}
          </button>
          <button
            className="min-w-6 rounded-r border-l border-white/30 bg-[var(--blue)] px-1 text-white"
            onClick={() => setRunMenu((m) => !m)}
            aria-label="Run menu"
          >
            <ChevronDown size={12} />
          </button>
          {runMenu && (
            <div className="absolute left-0 top-full z-30 mt-1 w-52 rounded border border-[var(--border)] bg-[var(--bg-window)] py-1 shadow-lg">
              <button
                className="flex w-full justify-between px-3 py-1 hover:bg-[var(--bg-hover)]"
                aria-keyshortcuts={keyShortcuts('⌘R')}
                onClick={() => {
                  setRunMenu(false);
                  onRun();
                }}
              >
                Run All Statements{' '}
                <span className="text-[var(--text-muted)]" aria-hidden="true">
                  ⌘R
                </span>
              </button>
              <button
                className="flex w-full justify-between px-3 py-1 hover:bg-[var(--bg-hover)] disabled:opacity-40"
                disabled={!hasSelection}
                onClick={() => {
                  setRunMenu(false);
                  onRun(selectionText);
                }}
              >
                Run Selected <span className="text-[var(--text-muted)]">Selection</span>
              </button>
            </div>
          )}
        </div>
        <button
          className={btn}
          title="Explain Query Execution Plan (Visual EXPLAIN)"
          disabled={executing}
          onClick={onExplain}
        >
          <Eye size={13} /> Explain Plan
        </button>
      </div>
    </>
  );
}
