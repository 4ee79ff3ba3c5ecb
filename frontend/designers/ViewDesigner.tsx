// The view designer: the view's definition as text, saved by running it; its data in the results grid.
import { useCallback, useEffect, useState } from 'react';
import { Columns3, Copy, Loader2, Play, Save } from 'lucide-react';
import { backendApi, quoteIdent, type ConnectionProfile, type QueryResult, ResultsGrid, type GridRow } from './deps';
import { Banners, DesignerSqlEditor, LoadingView, TOOL_BUTTON, useCopied } from './DesignerParts';
import { errorText } from './designerCalls';

export interface ViewDesignerProps {
  connection?: ConnectionProfile;
  database: string;
  viewName: string;
  theme?: string;
}

export default function ViewDesigner({ connection, database, viewName, theme }: ViewDesignerProps) {
  const [ddl, setDdl] = useState('');
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [copied, copyText] = useCopied();
  const [mode, setMode] = useState<'ddl' | 'data'>('ddl');
  const [result, setResult] = useState<QueryResult | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      if (!connection) throw new Error('No connection selected');
      const reply = await backendApi.getViewDDL(connection, database, viewName);
      if (reply.success) setDdl(reply.ddl ?? '');
      else setError(reply.error || 'Failed to load view DDL');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setLoading(false);
    }
  }, [connection, database, viewName]);
  useEffect(() => {
    void load();
  }, [load]);

  const save = async () => {
    setSaving(true);
    setError(null);
    setNotice(null);
    try {
      if (!connection) throw new Error('No connection selected');
      // Run in the view's database, so an unqualified text never lands in the connection's default one.
      const reply = await backendApi.executeDDL(connection, ddl, { database });
      if (reply.success) setNotice('View definition saved successfully!');
      else setError(reply.error || 'Failed to update view');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  const preview = async () => {
    setMode('data');
    setLoading(true);
    try {
      if (!connection) throw new Error('No connection selected');
      const reply = await backendApi.executeQuery(
        connection,
        database,
        `SELECT * FROM ${quoteIdent(viewName)} LIMIT 200`,
      );
      if (reply.success) setResult(reply);
      else setError(reply.error || 'Failed to load view data');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setLoading(false);
    }
  };

  const copy = () => copyText(ddl);

  if (loading && !ddl) {
    return <LoadingView text={`Loading view ${viewName}...`} />;
  }
  const btn = TOOL_BUTTON;
  return (
    <div className="flex h-full flex-col" data-testid="view-designer">
      <div className="flex h-[40px] items-center gap-2 border-b border-[var(--border-color)] px-2 text-[12px]">
        <Columns3 size={15} color="#0969da" />
        <span className="font-mono">{viewName}</span>
        <button
          type="button"
          className={`${btn} ${mode === 'ddl' ? 'bg-[#0969da] text-white' : ''}`}
          onClick={() => setMode('ddl')}
        >
          Definition DDL
        </button>
        <button
          type="button"
          className={`${btn} ${mode === 'data' ? 'bg-[#0969da] text-white' : ''}`}
          onClick={() => void preview()}
        >
          <Play size={12} />
          Preview Data
        </button>
        {mode === 'ddl' && (
          <div className="ml-auto flex gap-1">
            <button type="button" className={btn} onClick={copy}>
              <Copy size={13} />
              {copied ? 'Copied' : 'Copy DDL'}
            </button>
            <button
              type="button"
              className={btn}
              title="Save & Recompile View (Cmd+S)"
              disabled={saving}
              onClick={() => void save()}
            >
              {saving ? (
                <>
                  <Loader2 size={13} className="animate-spin" />
                  Saving...
                </>
              ) : (
                <>
                  <Save size={13} />
                  Save View
                </>
              )}
            </button>
          </div>
        )}
      </div>
      <Banners error={error} notice={notice} />
      {mode === 'ddl' ? (
        <DesignerSqlEditor value={ddl} onChange={setDdl} connection={connection} database={database} theme={theme} />
      ) : result ? (
        <div className="min-h-0 flex-1">
          <ResultsGrid data={(result.rows ?? []) as GridRow[]} fields={result.fields} duration={result.duration} />
        </div>
      ) : (
        <div className="p-3 text-[12px]">Loading view data...</div>
      )}
    </div>
  );
}
