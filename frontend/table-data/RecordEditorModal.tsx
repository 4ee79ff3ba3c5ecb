// Whole-row editor: one editor per column chosen by its type, a NULL toggle per field, copies as
// JSON or INSERT, and "Apply Changes" back to the grid's pending changes.
import { useEffect, useState } from 'react';
import { Check, ChevronLeft, ChevronRight, Copy, X } from 'lucide-react';
import { DialogFrame, showToast } from './deps';
import { isPrimaryKeyColumn, type EditColumn, type RowRecord } from './editSql';
import { rowAsInsert, temporalKind } from './gridText';
import { formatPickerValue, localNowParts, utcTimestamp } from './dateTime';
import { appliedRow, bytesToHexLiteral, workingCopy, type FieldState } from './recordFields';
import { RecordField } from './RecordField';

export interface RecordEditorModalProps {
  isOpen: boolean;
  onClose: () => void;
  row: RowRecord | null;
  rowIdx: number;
  totalRows: number;
  tableName: string;
  database: string;
  engine: string;
  columns: EditColumn[];
  displayColumns: string[];
  primaryKeyCol: string;
  theme?: string;
  onSaveRow: (idx: number, row: RowRecord) => void;
  onNavigateRow: (idx: number) => void;
}

export default function RecordEditorModal(props: RecordEditorModalProps) {
  const {
    isOpen,
    onClose,
    row,
    rowIdx,
    totalRows,
    tableName,
    database,
    engine,
    columns,
    displayColumns,
    primaryKeyCol,
    onSaveRow,
    onNavigateRow,
  } = props;
  const [fields, setFields] = useState<Record<string, FieldState>>({});
  const [initial, setInitial] = useState<Record<string, FieldState>>({});
  const [pickerFor, setPickerFor] = useState<string | null>(null);
  const [copied, setCopied] = useState<string | null>(null);

  // Rebuilt for every row: moving to another record drops edits that were not applied.
  useEffect(() => {
    if (row) {
      const copy = workingCopy(row, displayColumns, columns);
      setFields(copy);
      setInitial(copy);
    }
    setPickerFor(null);
  }, [row, displayColumns, columns]);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(null), copied === '__json' ? 1800 : 1500);
    return () => clearTimeout(t);
  }, [copied]);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, onClose]);

  if (!isOpen || !row) return null;

  const setField = (name: string, patch: Partial<FieldState>) =>
    setFields((f) => ({ ...f, [name]: { ...f[name], ...patch } }));
  const setText = (name: string, text: string) => setField(name, { text, isNull: false });
  const columnOf = (name: string) => columns.find((c) => c.name === name);
  const keyValue = row[primaryKeyCol];

  const asObject = () =>
    Object.fromEntries(displayColumns.map((c) => [c, fields[c]?.isNull ? null : (fields[c]?.text ?? '')]));

  const copyJson = async () => {
    await navigator.clipboard.writeText(JSON.stringify(asObject(), null, 2));
    setCopied('__json');
    showToast('Row copied as JSON', 'success');
  };
  const copyInsert = async () => {
    await navigator.clipboard.writeText(
      rowAsInsert(asObject(), { table: tableName, engine, database: database || 'database', displayColumns, columns }),
    );
    showToast('SQL INSERT copied', 'success');
  };
  const apply = () => {
    onSaveRow(rowIdx, appliedRow(row, fields, columns, initial));
    showToast(`Record #${rowIdx + 1} updated`, 'success');
    onClose();
  };

  const nowFor = (name: string) => {
    const kind = temporalKind(columnOf(name));
    if (kind === 'date') return utcTimestamp().slice(0, 10);
    if (kind === 'time') return formatPickerValue(localNowParts(), 'time');
    return utcTimestamp();
  };

  const upload = (name: string, file: File) => {
    void file.arrayBuffer().then((buf) => {
      const bytes = new Uint8Array(buf);
      setText(name, bytesToHexLiteral(bytes));
      showToast(`Loaded "${file.name}" (${bytes.length} bytes as Hex)`, 'success');
    });
  };

  return (
    <DialogFrame
      bare
      title={`Record #${rowIdx + 1}`}
      onClose={onClose}
      onBackdrop={onClose}
      overlayClassName="fixed inset-0 z-[7000] flex items-center justify-center"
      overlayStyle={{ background: 'var(--overlay-backdrop, rgba(0,0,0,0.45))' }}
      className="flex max-h-[90vh] w-[740px] max-w-[95vw] flex-col overflow-hidden rounded-xl border shadow-2xl"
      style={{ background: 'var(--bg-window)', color: 'var(--text-main)', borderColor: 'var(--border)' }}
    >
      <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2 text-sm font-semibold">
            <span>Record #{rowIdx + 1}</span>
            <span
              className="rounded px-1.5 py-0.5 text-[10px]"
              style={{ background: 'var(--blue-bg)', color: 'var(--blue)' }}
            >
              {tableName}
            </span>
            {primaryKeyCol in row && (
              <span className="text-xs font-normal" style={{ color: 'var(--text-muted)' }}>
                ({primaryKeyCol}: {String(keyValue)})
              </span>
            )}
          </div>
          <div className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
            Total {displayColumns.length} fields in record
          </div>
        </div>
        <button
          type="button"
          title="Previous Record"
          disabled={rowIdx <= 0}
          onClick={() => onNavigateRow(rowIdx - 1)}
          className="rounded p-1 disabled:opacity-40"
        >
          <ChevronLeft size={16} />
        </button>
        <span className="text-xs">
          {rowIdx + 1} / {totalRows}
        </span>
        <button
          type="button"
          title="Next Record"
          disabled={rowIdx >= totalRows - 1}
          onClick={() => onNavigateRow(rowIdx + 1)}
          className="rounded p-1 disabled:opacity-40"
        >
          <ChevronRight size={16} />
        </button>
        <button type="button" title="Close (Esc)" data-dialog-close onClick={onClose} className="rounded p-1">
          <X size={16} />
        </button>
      </div>
      <div className="min-h-0 flex-1 space-y-3 overflow-auto px-4 py-3">
        {displayColumns.map((name) => {
          const column = columnOf(name);
          return (
            <RecordField
              key={name}
              name={name}
              column={column}
              field={fields[name] ?? { isNull: false, text: '' }}
              isKey={isPrimaryKeyColumn(column)}
              copied={copied === name}
              pickerOpen={pickerFor === name}
              setField={setField}
              setText={setText}
              setPickerFor={setPickerFor}
              onCopied={setCopied}
              nowFor={nowFor}
              upload={upload}
            />
          );
        })}
      </div>
      <div className="flex items-center gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <button
          type="button"
          onClick={() => void copyJson()}
          className="flex items-center gap-1 rounded border px-2 py-1 text-xs"
          style={{ borderColor: 'var(--border)' }}
        >
          {copied === '__json' ? <Check size={12} /> : <Copy size={12} />} Copy as JSON
        </button>
        <button
          type="button"
          onClick={() => void copyInsert()}
          className="rounded border px-2 py-1 text-xs"
          style={{ borderColor: 'var(--border)' }}
        >
          Copy as SQL INSERT
        </button>
        <span className="flex-1" />
        <button
          type="button"
          onClick={onClose}
          className="rounded border px-3 py-1 text-xs"
          style={{ borderColor: 'var(--border)' }}
        >
          Cancel
        </button>
        <button
          type="button"
          onClick={apply}
          className="rounded px-3 py-1 text-xs text-white"
          style={{ background: 'var(--blue)' }}
        >
          Apply Changes
        </button>
      </div>
    </DialogFrame>
  );
}
