// Fills one table with invented rows: reads the columns, shows three sample rows, and inserts the
// chosen number of rows through the ordinary query call, one statement after another.
import { useEffect, useState } from 'react';
import { Loader2, RefreshCw, Sparkles, X } from 'lucide-react';
import { DEFAULT_ENGINE_ID, backendApi, DialogFrame, showToast, type ColumnInfo, type ConnectionProfile } from './deps';
import {
  buildMockInserts,
  EMPTY_MOCK_LOOKUPS,
  insertColumns,
  MOCK_ROW_CHOICES,
  planMockTable,
  planNeedsLookups,
  previewRows,
  readMockLookups,
  runMockInserts,
  type MockRow,
  type MockTableContext,
  type MockTablePlan,
} from './mockData';

export interface MockDataDialogProps {
  isOpen: boolean;
  connection?: ConnectionProfile | null;
  database?: string;
  tableName?: string;
  table?: string;
  isDark?: boolean;
  theme?: string;
  onClose: () => void;
  onSuccess?: () => void;
  onDataInserted?: () => void;
}

const fmt = (n: number) => n.toLocaleString();
const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Reads what the plan needs from the database (the parent's keys, the largest key, taken values). */
async function lookupsFor(connection: ConnectionProfile, database: string, table: string, plan: MockTablePlan) {
  if (!planNeedsLookups(plan)) return EMPTY_MOCK_LOOKUPS;
  return readMockLookups(
    database,
    table,
    plan,
    (sql) => backendApi.executeQuery(connection, database, sql),
    async (parent) => {
      const reply = await backendApi.getTableStructure(connection, database, parent);
      return (reply?.columns ?? []).filter((c) => c.primaryKey === true || c.isPrimaryKey === true).map((c) => c.name);
    },
  );
}

export default function MockDataDialog(props: MockDataDialogProps) {
  if (!props.isOpen) return null;
  return <MockDataBody {...props} />;
}

/**
 * The table's columns, with its keys and the values its foreign keys may take (the rows are still
 * generated without them; the server then judges them). A failed lookup is the dialog's problem to show.
 */
function useMockTable(connection: MockDataDialogProps['connection'], database: string | undefined, target: string) {
  const [columns, setColumns] = useState<ColumnInfo[]>([]);
  const [loading, setLoading] = useState(true);
  // The table's keys and what the database said about them; a problem is shown in place of the preview.
  const [context, setContext] = useState<MockTableContext | undefined>(undefined);
  const [problem, setProblem] = useState('');

  useEffect(() => {
    if (!connection || !database || !target) return;
    let current = true;
    setLoading(true);
    setColumns([]);
    setContext(undefined);
    setProblem('');
    (async () => {
      const [reply, relations] = await Promise.all([
        backendApi.getTableStructure(connection, database, target),
        Promise.resolve()
          .then(() => backendApi.getDatabaseRelationships(connection, database))
          .catch(() => null),
      ]);
      if (!current || !reply?.success || !Array.isArray(reply.columns)) return;
      const plan = planMockTable(target, reply.columns, reply.indexes ?? [], relations?.relationships ?? []);
      let lookups = EMPTY_MOCK_LOOKUPS;
      try {
        lookups = await lookupsFor(connection, database, target, plan);
      } catch (error) {
        if (current) setProblem(message(error));
      }
      if (!current) return;
      setContext({ plan, lookups });
      setColumns(reply.columns);
    })()
      .catch(() => {})
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [connection, database, target]);

  return { columns, loading, context, problem, setProblem };
}

/** A few generated rows as they would go in; a tab stop of its own so a wide preview scrolls from the keyboard. */
function MockPreview({
  loading,
  problem,
  preview,
  columns,
}: {
  loading: boolean;
  problem: string;
  preview: MockRow[];
  columns: ColumnInfo[];
}) {
  return (
    <div
      className="overflow-auto rounded-md"
      style={{ border: '1px solid var(--border)', maxHeight: 220 }}
      role="region"
      aria-label="Live Data Preview"
      tabIndex={0}
      data-testid="mock-preview"
    >
      {loading ? (
        <p className="p-3" style={{ color: 'var(--text-muted)' }}>
          Loading columns...
        </p>
      ) : problem ? (
        <p className="p-3" role="alert" style={{ color: 'var(--danger, #cf222e)' }}>
          {problem}
        </p>
      ) : preview.length === 0 ? (
        <p className="p-3" style={{ color: 'var(--text-muted)' }}>
          No columns available
        </p>
      ) : (
        <table className="w-full text-left text-[11px]">
          <thead>
            <tr>
              {columns.map((c) => (
                <th key={c.name} className="whitespace-nowrap px-2 py-1">
                  {c.name}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {preview.map((row, i) => (
              <tr key={i}>
                {columns.map((c) => (
                  <td key={c.name} className="whitespace-nowrap px-2 py-1 font-mono">
                    {row[c.name] === null ? (
                      <span style={{ color: 'var(--text-muted)' }}>AUTO</span>
                    ) : (
                      String(row[c.name])
                    )}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function MockDataBody({
  connection,
  database,
  tableName,
  table,
  onClose,
  onSuccess,
  onDataInserted,
}: MockDataDialogProps) {
  const target = tableName || table || '';
  const [rowCount, setRowCount] = useState(50);
  const [busy, setBusy] = useState(false);
  const [inserted, setInserted] = useState(0);
  const [preview, setPreview] = useState<MockRow[]>([]);
  const { columns, loading, context, problem, setProblem } = useMockTable(connection, database, target);

  const reroll = () => {
    try {
      setPreview(columns.length > 0 ? previewRows(columns, Math.random, Date.now(), context) : []);
    } catch (error) {
      setPreview([]);
      setProblem(message(error));
    }
  };
  useEffect(reroll, [columns, context, setProblem]);

  const generate = async () => {
    if (!connection || !database || !target || columns.length === 0 || busy) return;
    if (insertColumns(columns).length === 0) {
      showToast('No eligible columns found for insertion', 'warning');
      return;
    }
    setBusy(true);
    setInserted(0);
    try {
      // The keys are read again: rows may have come or gone since the dialog opened.
      const plan = context?.plan ?? planMockTable(target, columns);
      const lookups = await lookupsFor(connection, database, target, plan);
      const inserts = buildMockInserts(
        database,
        target,
        columns,
        rowCount,
        connection.type ?? DEFAULT_ENGINE_ID,
        Math.random,
        Date.now(),
        {
          plan,
          lookups,
        },
      );
      const count = await runMockInserts(
        inserts,
        (sql) => backendApi.executeQuery(connection, database, sql),
        setInserted,
      );
      showToast(`Successfully inserted ${count} realistic mock rows into "${target}"!`, 'success');
      onSuccess?.();
      onDataInserted?.();
      onClose();
    } catch (error) {
      showToast(`Mock data generation failed: ${message(error)}`, 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogFrame
      bare
      title="Generate Mock Data (Data Faker)"
      onClose={onClose}
      onBackdrop={onClose}
      style={{ width: 680 }}
    >
      <div className="dialog-header">
        <span className="dialog-title">
          <Sparkles size={16} color="#0969da" /> Generate Mock Data (Data Faker)
          <span className="font-mono text-[11px] font-normal" style={{ color: 'var(--text-muted)' }}>
            Table: {target}
          </span>
        </span>
        <button type="button" aria-label="Close" title="Close" data-dialog-close onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <div className="dialog-body">
        <div className="form-group">
          <span className="form-label">Number of Rows to Generate:</span>
          <div className="flex flex-wrap gap-2">
            {MOCK_ROW_CHOICES.map((n) => (
              <button
                key={n}
                type="button"
                aria-pressed={rowCount === n}
                className={rowCount === n ? 'btn-primary' : 'btn-secondary'}
                disabled={busy}
                onClick={() => setRowCount(n)}
              >
                {fmt(n)}
              </button>
            ))}
          </div>
        </div>
        <p className="rounded-md p-2" style={{ background: 'var(--blue-bg)' }}>
          Intelligently populates realistic localized Indonesian data (Nama Lengkap, Email, No. HP, Alamat, Kota,
          Tanggal Lahir, Nilai Nominal, UUID). Auto-increment primary keys are handled automatically by MySQL.
        </p>
        <div className="flex items-center justify-between">
          <span className="form-label">Live Data Preview (Sample 3 Rows):</span>
          <button
            type="button"
            className="btn-secondary flex items-center gap-1"
            disabled={columns.length === 0}
            onClick={reroll}
          >
            <RefreshCw size={12} /> Re-roll Samples
          </button>
        </div>
        <MockPreview loading={loading} problem={problem} preview={preview} columns={columns} />
      </div>
      <div className="dialog-footer">
        <span role="status" style={{ color: 'var(--text-muted)' }}>
          {busy
            ? `Inserted ${fmt(inserted)} of ${fmt(rowCount)} rows...`
            : `Ready to insert ${fmt(rowCount)} rows into ${target}`}
        </span>
        <div className="flex gap-2">
          <button type="button" className="btn-secondary" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-primary flex items-center gap-1"
            disabled={busy || columns.length === 0}
            onClick={() => void generate()}
          >
            {busy ? (
              <>
                <Loader2 size={13} className="animate-spin" /> Generating &amp; Inserting...
              </>
            ) : (
              `Generate ${fmt(rowCount)} Rows`
            )}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
