// One field of the whole-row editor: its name and type, the NULL toggle and copy button, and an editor
// chosen by the column's type (date-time with a picker, bit toggles, binary with an upload, text).
import { Check, Copy, Key, Upload } from 'lucide-react';
import type { EditColumn } from './editSql';
import { columnType, temporalKind, TEMPORAL_PLACEHOLDER } from './gridText';
import { binaryByteCount, isBitOn, type FieldState } from './recordFields';
import DateTimePicker from './DateTimePicker';

export interface RecordFieldProps {
  name: string;
  column: EditColumn | undefined;
  field: FieldState;
  isKey: boolean;
  copied: boolean;
  pickerOpen: boolean;
  setField: (name: string, patch: Partial<FieldState>) => void;
  setText: (name: string, text: string) => void;
  setPickerFor: (name: string | null) => void;
  onCopied: (name: string) => void;
  nowFor: (name: string) => string;
  upload: (name: string, file: File) => void;
}

export function RecordField({
  name,
  column,
  field,
  isKey,
  copied,
  pickerOpen,
  setField,
  setText,
  setPickerFor,
  onCopied,
  nowFor,
  upload,
}: RecordFieldProps) {
  const type = columnType(column);
  const kind = temporalKind(column);
  return (
    <div className="rounded-lg border p-2" style={{ borderColor: 'var(--border-light)' }} data-field={name}>
      <div className="mb-1 flex items-center gap-2 text-xs">
        {isKey && (
          <span title="Primary Key">
            <Key size={12} color="var(--blue)" />
          </span>
        )}
        <span className="font-semibold" style={{ color: isKey ? 'var(--blue)' : undefined }}>
          {name}
        </span>
        <span style={{ color: 'var(--text-muted)' }}>{(column?.type || 'varchar').toUpperCase()}</span>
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
            void navigator.clipboard.writeText(field.isNull ? 'NULL' : field.text).then(() => onCopied(name))
          }
        >
          {copied ? <Check size={12} /> : <Copy size={12} />}
        </button>
      </div>
      {field.isNull ? (
        <div
          className="rounded border border-dashed px-2 py-1.5 font-mono text-xs"
          style={{ borderColor: 'var(--border)', color: 'var(--text-muted)' }}
        >
          {'<NULL>'}
        </div>
      ) : kind ? (
        <div className="relative">
          <div className="flex gap-1">
            <input
              aria-label={name}
              className="flex-1 rounded border px-2 py-1 font-mono text-xs"
              style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
              placeholder={TEMPORAL_PLACEHOLDER[kind]}
              value={kind === 'datetime' ? field.text.replace('T', ' ') : field.text}
              onChange={(e) => setText(name, kind === 'datetime' ? e.target.value.replace(' ', 'T') : e.target.value)}
            />
            <button
              type="button"
              title="Open Calendar/Clock Picker"
              onClick={() => setPickerFor(pickerOpen ? null : name)}
              className="rounded border px-2 text-xs"
              style={{ borderColor: 'var(--border)' }}
            >
              Pick {kind === 'date' ? 'Date' : kind === 'time' ? 'Time' : 'DateTime'}
            </button>
            <button
              type="button"
              title="Set to Current Date/Time"
              onClick={() => setText(name, kind === 'datetime' ? nowFor(name).replace(' ', 'T') : nowFor(name))}
              className="rounded border px-2 text-xs"
              style={{ borderColor: 'var(--border)' }}
            >
              {kind === 'date' ? 'Today' : 'Now'}
            </button>
          </div>
          {pickerOpen && (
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
            aria-label={name}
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
            aria-label={name}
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
          aria-label={name}
          rows={4}
          className="w-full rounded border px-2 py-1 text-xs"
          style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
          value={field.text}
          onChange={(e) => setText(name, e.target.value)}
        />
      ) : (
        <input
          aria-label={name}
          className="w-full rounded border px-2 py-1 text-xs"
          style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
          value={field.text}
          onChange={(e) => setText(name, e.target.value)}
        />
      )}
    </div>
  );
}
