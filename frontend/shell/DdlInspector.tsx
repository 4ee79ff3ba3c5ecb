// The CREATE TABLE statement of the selected table, beside the tab area on database tabs.
import { lazy, Suspense, useEffect, useState } from 'react';
import { Check, Copy, FileCode2, PanelRightClose, PanelRightOpen, Table2 } from 'lucide-react';
import { backendApi, quoteNativeName, type ConnectionProfile } from './deps';

// The editor (and its library) loads when the inspector first shows a statement; until then the statement is
// shown as plain text in the same place.
const DdlText = lazy(() => import('./DdlText'));

export interface DdlInspectorProps {
  connection: ConnectionProfile | null | undefined;
  database: string;
  selectedTable: string;
  isOpen: boolean;
  isDark?: boolean;
  onToggle: () => void;
}

function inspectorPalette(isDark: boolean) {
  return isDark
    ? {
        panel: '#1e1e20',
        strip: '#18181a',
        border: '#333338',
        rule: '#2c2c30',
        text: '#e6edf3',
        muted: '#8b949e',
        accent: '#58a6ff',
      }
    : {
        panel: '#ffffff',
        strip: '#f6f8fa',
        border: '#d0d7de',
        rule: '#e1e4e8',
        text: '#1f2328',
        muted: '#656d76',
        accent: '#0969da',
      };
}

/** The strip above the statement: the table's name quoted as the engine's own DDL quotes it. */
export function ddlHeading(type: unknown, table: string): string {
  return `CREATE TABLE ${quoteNativeName(type, table)}`;
}

/** The tab fields the inspector follows. */
export interface InspectorTab {
  type: string;
  connection?: ConnectionProfile;
  database?: string;
  tableName?: string;
  isNew?: boolean;
}

/**
 * The table the inspector shows: the one a table designer or table data tab in front works on (its
 * own connection and database), else the table selected in the sidebar. A designer of a table not
 * yet created shows none.
 */
export function inspectorTarget(
  tab: InspectorTab | undefined,
  connection: ConnectionProfile | null | undefined,
  database: string,
  selectedTable: string,
): { connection: ConnectionProfile | null | undefined; database: string; table: string } {
  if (tab && (tab.type === 'table-designer' || tab.type === 'table-data')) {
    return {
      connection: tab.connection ?? connection,
      database: tab.database ?? database,
      table: tab.isNew ? '' : (tab.tableName ?? ''),
    };
  }
  return { connection, database, table: selectedTable };
}

/** Loads the statement on every change of connection, database or table; a stale reply is dropped. */
export function useTableDdl(connection: ConnectionProfile | null | undefined, database: string, table: string) {
  const [ddl, setDdl] = useState('');
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    setDdl('');
    if (!connection || !database || !table) {
      setLoading(false);
      return;
    }
    let live = true;
    setLoading(true);
    backendApi
      .getTableStructure(connection, database, table)
      .then((reply) => {
        if (!live) return;
        if (reply?.success && typeof reply.ddl === 'string' && reply.ddl) setDdl(reply.ddl);
        else console.error('Failed loading inspector DDL:', reply?.error ?? 'no DDL in the reply');
      })
      .catch((err) => {
        if (live) console.error('Failed loading inspector DDL:', err);
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [connection, database, table]);
  return { ddl, loading };
}

export function DdlInspector({ connection, database, selectedTable, isOpen, isDark, onToggle }: DdlInspectorProps) {
  const dark = isDark ?? (typeof document !== 'undefined' && document.documentElement.classList.contains('dark'));
  const pal = inspectorPalette(dark);
  const { ddl, loading } = useTableDdl(connection, database, selectedTable);
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);

  if (!isOpen) {
    return (
      <button
        type="button"
        title="Show Inspector (DDL Info)"
        className="flex h-full w-[24px] shrink-0 items-start justify-center border-l pt-2"
        style={{ background: pal.strip, borderColor: pal.border, color: pal.muted }}
        onClick={onToggle}
        data-testid="ddl-inspector-collapsed"
      >
        <PanelRightOpen size={14} />
      </button>
    );
  }

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(ddl);
      setCopied(true);
    } catch {
      /* nothing to show: the check mark simply does not appear */
    }
  };
  const text = ddl || (loading ? '-- Loading DDL schema...' : '-- No DDL available');

  return (
    <aside
      className="flex h-full w-[320px] shrink-0 flex-col border-l"
      style={{ background: pal.panel, borderColor: pal.border, color: pal.text }}
      data-testid="ddl-inspector"
    >
      <div
        className="flex h-[34px] shrink-0 items-center justify-between border-b px-2.5"
        style={{ background: pal.strip, borderColor: pal.border }}
      >
        <div className="flex min-w-0 items-center gap-1.5 text-[12px] font-semibold" style={{ color: pal.accent }}>
          <FileCode2 size={14} />
          DDL Info
          {selectedTable && (
            <span className="truncate font-mono text-[11px] font-normal" style={{ color: pal.muted }}>
              (`{selectedTable}`)
            </span>
          )}
        </div>
        <div className="flex items-center gap-1">
          {ddl && (
            <button
              type="button"
              title="Copy DDL to Clipboard"
              className="rounded p-1"
              style={{ color: pal.muted }}
              onClick={copy}
            >
              {copied ? <Check size={13} color="#1a7f37" /> : <Copy size={13} />}
            </button>
          )}
          <button
            type="button"
            title="Hide Inspector"
            className="rounded p-1"
            style={{ color: pal.muted }}
            onClick={onToggle}
          >
            <PanelRightClose size={14} />
          </button>
        </div>
      </div>
      {selectedTable ? (
        <div className="flex min-h-0 flex-1 flex-col">
          <div
            className="shrink-0 border-b px-2.5 py-1.5 font-mono text-[11px] font-bold"
            style={{ borderColor: pal.rule }}
          >
            {ddlHeading(connection?.type, selectedTable)}
          </div>
          <div className="min-h-0 flex-1 overflow-auto" data-testid="ddl-text" data-ddl={text}>
            <Suspense
              fallback={
                <pre className="m-0 whitespace-pre-wrap px-1 font-mono text-[12px]" style={{ color: pal.text }}>
                  {text}
                </pre>
              }
            >
              <DdlText text={text} dark={dark} />
            </Suspense>
          </div>
        </div>
      ) : (
        <div
          className="flex flex-1 flex-col items-center justify-center gap-2 px-6 text-center text-[12px]"
          style={{ color: pal.muted }}
        >
          <Table2 size={26} />
          Select a table in the list to view its complete DDL schema here.
        </div>
      )}
    </aside>
  );
}
