// Whole-row editor: one editor per column chosen by its type, a NULL toggle per field, copies as
// JSON or INSERT, and "Apply Changes" back to the grid's pending changes.
import { useEffect, useState } from 'react';
import { Check, ChevronLeft, ChevronRight, Copy, Key, Upload, X } from 'lucide-react';
import { showToast } from './deps';
import { bitValue, type EditColumn, type RowRecord } from './editSql';
import { columnType, rowAsInsert, temporalKind, TEMPORAL_PLACEHOLDER } from './gridText';
import { formatPickerValue, localNowParts, utcTimestamp } from './dateTime';
import DateTimePicker from './DateTimePicker';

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

export interface FieldState {
  isNull: boolean;
  text: string;
}

/** The working copy of a row: a null flag and a text per display column, in the form the editors show. */
export function workingCopy(
  row: RowRecord,
  displayColumns: readonly string[],
  columns: readonly EditColumn[],
): Record<string, FieldState> {
  const out: Record<string, FieldState> = {};
  for (const name of displayColumns) {
    const value = row[name];
    if (value === null || value === undefined) {
      out[name] = { isNull: true, text: '' };
      continue;
    }
    let text = typeof value === 'object' ? JSON.stringify(value, null, 2) : String(value);
    // Nothing is cut: fractions of a second (DATETIME(6)) and long TIME values (838:59:59) stay whole.
    const type = columnType(columns.find((c) => c.name === name));
    if (type === 'date') text = text.split(/[ T]/)[0];
    else if (type.includes('datetime') || type.includes('timestamp')) text = text.replace(' ', 'T');
    else if (type === 'time') {
      const cut = text.search(/[ T]/);
      text = cut >= 0 ? text.slice(cut + 1) : text;
    }
    out[name] = { isNull: false, text };
  }
  return out;
}

/**
 * The row handed back by "Apply Changes": only the fields the user changed take the editor's text
 * (date-times with their blank back); every other field keeps its value exactly as it was read.
 */
export function appliedRow(
  row: RowRecord,
  fields: Record<string, FieldState>,
  columns: readonly EditColumn[],
  initial: Record<string, FieldState>,
): RowRecord {
  const next: RowRecord = { ...row };
  for (const [name, field] of Object.entries(fields)) {
    const before = initial[name];
    if (before && before.isNull === field.isNull && before.text === field.text) continue;
    const type = columnType(columns.find((c) => c.name === name));
    const isDateTime = type.includes('datetime') || type.includes('timestamp');
    next[name] = field.isNull ? null : isDateTime ? field.text.replace('T', ' ') : field.text;
  }
  return next;
}

/** Bytes of a binary field: hex text counts its digit pairs, other text its UTF-8 size. */
export function binaryByteCount(text: string): number {
  if (/^0x/i.test(text)) return Math.max(0, Math.floor((text.length - 2) / 2));
  return new TextEncoder().encode(text).length;
}

export function bytesToHexLiteral(bytes: Uint8Array): string {
  return '0x' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0').toUpperCase()).join('');
}

/** The "1" toggle is lit for a bit field holding 1 in any form ("0x01" as the service sends it, 1, true, b'1'). */
export const isBitOn = (text: string) => text.trim() === '1' || bitValue(text) === 1n;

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
      rowAsInsert(asObject(), displayColumns, tableName, engine, database || 'database'),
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
    <div
      className="fixed inset-0 z-[7000] flex items-center justify-center"
      style={{ background: 'var(--overlay-backdrop, rgba(0,0,0,0.45))' }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      role="dialog"
      aria-label={`Record #${rowIdx + 1}`}
    >
      <div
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
          <button type="button" title="Close (Esc)" onClick={onClose} className="rounded p-1">
            <X size={16} />
          </button>
        </div>
        <div className="min-h-0 flex-1 space-y-3 overflow-auto px-4 py-3">
          {displayColumns.map((name) => {
            const column = columnOf(name);
            const field = fields[name] ?? { isNull: false, text: '' };
            const type = columnType(column);
            const kind = temporalKind(column);
            const isKey = name === primaryKeyCol || !!column?.primaryKey || !!column?.isPrimaryKey;
            return (
              <div
                key={name}
                className="rounded-lg border p-2"
                style={{ borderColor: 'var(--border-light)' }}
                data-field={name}
              >
                <div className="mb-1 flex items-center gap-2 text-xs">
                  {isKey && (
                    <span title="Primary Key">
                      <Key size={12} color="var(--blue)" />
                    </span>
                  )}
                  <span className="font-semibold" style={{ color: isKey ? 'var(--blue)' : undefined }}>
                    {name}
                  </span>
                  <span style={{ color: 'var(--text-sub)' }}>{(column?.type || 'varchar').toUpperCase()}</span>
                  <span className="flex-1" />
                  <button
                    type="button"
                    title="Toggle NULL value"
                    onClick={() => setField(name, { isNull: !field.isNull, text: '' })}
                    className="rounded border px-1.5 font-mono text-[10px]"
                    style={{ borderColor: 'var(--border)', background: field.isNull ? 'var(--blue-bg)' : undefined }}
                  >
                    {field.isNull ? 'NULL' : 'Set NULL'}
                  </button>
                  <button
                    type="button"
                    title="Copy Field Value"
                    onClick={() =>
                      void navigator.clipboard.writeText(field.isNull ? 'NULL' : field.text).then(() => setCopied(name))
                    }
                  >
                    {copied === name ? <Check size={12} /> : <Copy size={12} />}
                  </button>
                </div>
                {field.isNull ? (
                  <div
                    className="rounded border border-dashed px-2 py-1.5 font-mono text-xs"
                    style={{ borderColor: 'var(--border)', color: 'var(--text-sub)' }}
                  >
                    {'<NULL>'}
                  </div>
                ) : kind ? (
                  <div className="relative">
                    <div className="flex gap-1">
                      <input
                        className="flex-1 rounded border px-2 py-1 font-mono text-xs"
                        style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
                        placeholder={TEMPORAL_PLACEHOLDER[kind]}
                        value={kind === 'datetime' ? field.text.replace('T', ' ') : field.text}
                        onChange={(e) =>
                          setText(name, kind === 'datetime' ? e.target.value.replace(' ', 'T') : e.target.value)
                        }
                      />
                      <button
                        type="button"
                        title="Open Calendar/Clock Picker"
                        onClick={() => setPickerFor(pickerFor === name ? null : name)}
                        className="rounded border px-2 text-xs"
                        style={{ borderColor: 'var(--border)' }}
                      >
                        Pick {kind === 'date' ? 'Date' : kind === 'time' ? 'Time' : 'DateTime'}
                      </button>
                      <button
                        type="button"
                        title="Set to Current Date/Time"
                        onClick={() =>
                          setText(name, kind === 'datetime' ? nowFor(name).replace(' ', 'T') : nowFor(name))
                        }
                        className="rounded border px-2 text-xs"
                        style={{ borderColor: 'var(--border)' }}
                      >
                        {kind === 'date' ? 'Today' : 'Now'}
                      </button>
                    </div>
                    {pickerFor === name && (
                      <div className="mt-1">
                        <DateTimePicker
                          value={field.text.replace('T', ' ')}
                          type={kind}
                          onChange={(text) => setText(name, kind === 'datetime' ? text.replace(' ', 'T') : text)}
                          onCommit={() => setPickerFor(null)}
                          onCancel={() => setPickerFor(null)}
                          onSetNull={() => {
                            setField(name, { isNull: true, text: '' });
                            setPickerFor(null);
                          }}
                        />
                      </div>
                    )}
                  </div>
                ) : type.includes('bit') ? (
                  <div className="flex gap-1">
                    {(['0', '1'] as const).map((bit) => {
                      const lit = bit === '1' ? isBitOn(field.text) : field.text !== '' && !isBitOn(field.text);
                      return (
                        <button
                          key={bit}
                          type="button"
                          onClick={() => setText(name, bit)}
                          className="rounded border px-2 py-1 font-mono text-xs"
                          style={{ borderColor: 'var(--border)', background: lit ? 'var(--blue-bg)' : undefined }}
                        >
                          {bit} (b'{bit}')
                        </button>
                      );
                    })}
                    <input
                      className="flex-1 rounded border px-2 py-1 font-mono text-xs"
                      style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
                      placeholder="0 or 1"
                      value={field.text}
                      onChange={(e) => setText(name, e.target.value)}
                    />
                  </div>
                ) : type.includes('blob') || type.includes('binary') || type.includes('bytea') ? (
                  <div className="space-y-1">
                    <div className="flex items-center gap-2 text-[11px]" style={{ color: 'var(--text-muted)' }}>
                      <span>{/^0x/i.test(field.text) ? 'Format: HEX (0x...)' : 'Format: Text / Binary'}</span>
                      <span>•</span>
                      <span>{binaryByteCount(field.text)} bytes</span>
                      <span className="flex-1" />
                      <label
                        className="flex cursor-pointer items-center gap-1 rounded border px-1.5 py-0.5"
                        style={{ borderColor: 'var(--border)' }}
                      >
                        <Upload size={11} /> Upload File to BLOB (Hex)
                        <input
                          type="file"
                          className="hidden"
                          onChange={(e) => {
                            const f = e.target.files?.[0];
                            if (f) upload(name, f);
                            e.target.value = '';
                          }}
                        />
                      </label>
                    </div>
                    <textarea
                      rows={4}
                      className="w-full rounded border px-2 py-1 font-mono text-xs"
                      style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
                      placeholder="Enter text or 0x... hex"
                      value={field.text}
                      onChange={(e) => setText(name, e.target.value)}
                    />
                  </div>
                ) : field.text.length > 80 || field.text.includes('\n') ? (
                  <textarea
                    rows={4}
                    className="w-full rounded border px-2 py-1 text-xs"
                    style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
                    value={field.text}
                    onChange={(e) => setText(name, e.target.value)}
                  />
                ) : (
                  <input
                    className="w-full rounded border px-2 py-1 text-xs"
                    style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
                    value={field.text}
                    onChange={(e) => setText(name, e.target.value)}
                  />
                )}
              </div>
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
      </div>
    </div>
  );
}
