// The routine designer: a procedure's or function's definition as text. Save sends the edited text as
// the routine's new definition; the service replaces the routine (in place where the engine can, keeping
// what depends on it) and never leaves it missing or half changed when the save fails.
import { useCallback, useEffect, useState } from 'react';
import { Code2, Copy, Loader2, Save } from 'lucide-react';
import { backendApi, type ConnectionProfile } from './deps';
import { Banners, DesignerSqlEditor, LoadingView, TOOL_BUTTON, useCopied } from './DesignerParts';
import { errorText } from './designerCalls';

export interface RoutineDesignerProps {
  connection?: ConnectionProfile;
  database: string;
  routineName: string;
  routineType?: string;
  theme?: string;
}

/** PROCEDURE or FUNCTION, or null for anything else (which never goes into SQL). */
export function routineKind(type: string | undefined): 'PROCEDURE' | 'FUNCTION' | null {
  const t = String(type ?? 'PROCEDURE').toUpperCase();
  return t === 'PROCEDURE' || t === 'FUNCTION' ? t : null;
}

export default function RoutineDesigner({
  connection,
  database,
  routineName,
  routineType,
  theme,
}: RoutineDesignerProps) {
  const kind = routineKind(routineType);
  const label = kind ?? String(routineType);
  const [ddl, setDdl] = useState('');
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [copied, copyText] = useCopied();

  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      if (!connection) throw new Error('No connection selected');
      if (!kind) throw new Error(`Unknown routine type "${label}": expected PROCEDURE or FUNCTION`);
      const reply = await backendApi.getRoutineDDL(connection, database, routineName, kind);
      if (reply.success) setDdl(reply.ddl ?? '');
      else setError(reply.error || `Failed to load ${kind} DDL`);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setLoading(false);
    }
  }, [connection, database, routineName, kind, label]);
  useEffect(() => {
    void load();
  }, [load]);

  const save = async () => {
    setSaving(true);
    setError(null);
    setNotice(null);
    try {
      if (!connection) throw new Error('No connection selected');
      if (!kind) throw new Error(`Unknown routine type "${label}": expected PROCEDURE or FUNCTION`);
      const reply = await backendApi.executeDDL(connection, ddl, {
        database,
        routineName,
        routineType: kind,
      });
      if (reply.success) setNotice(`${kind} compiled and saved successfully!`);
      else setError(reply.error || `Failed to update ${kind}`);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  const copy = () => copyText(ddl);

  if (loading && !ddl) {
    return <LoadingView text={`Loading ${label.toLowerCase()} ${routineName}...`} />;
  }
  const btn = TOOL_BUTTON;
  return (
    <div className="flex h-full flex-col" data-testid="routine-designer">
      <div className="flex h-[40px] items-center gap-2 border-b border-[var(--border-color)] px-2 text-[12px]">
        <Code2 size={15} color="#d97706" />
        <span className="font-mono">{routineName}</span>
        <span className="rounded bg-amber-500/15 px-1 text-[10px] font-semibold">{label.toUpperCase()}</span>
        <div className="ml-auto flex gap-1">
          <button type="button" className={btn} onClick={copy}>
            <Copy size={13} />
            {copied ? 'Copied' : 'Copy DDL'}
          </button>
          <button
            type="button"
            className={btn}
            title="Save & Recompile Routine (Cmd+S)"
            disabled={saving || !kind}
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
                {`Save ${label}`}
              </>
            )}
          </button>
        </div>
      </div>
      <Banners error={error} notice={notice} />
      <DesignerSqlEditor value={ddl} onChange={setDdl} connection={connection} database={database} theme={theme} />
    </div>
  );
}
