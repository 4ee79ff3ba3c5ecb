// The row editors of the request tabs: key-value rows (params, headers, url-encoded bodies), multipart form
// rows with files, and the file picker that holds a picked file in page memory.
import { Plus, Trash2 } from 'lucide-react';
import { type FormDataRow, type KeyValueRow, type UploadRef } from './model';
import { formatUploadLimit, holdPickedFile, releaseFile } from './uploads';
import { formatSize } from './runner';
import type {} from './useApiRunner';

export const field = 'rounded border border-[var(--border)] bg-transparent px-2 py-1';

/* The cells every row editor shares: the enabled box, a text field, the delete button, and "add row". */

function EnabledCell({ checked, onChange }: { checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <td>
      <input type="checkbox" aria-label="Enabled" checked={checked} onChange={(e) => onChange(e.target.checked)} />
    </td>
  );
}

function TextField({
  label,
  placeholder,
  value,
  mono = false,
  onChange,
}: {
  label: string;
  placeholder: string;
  value: string;
  mono?: boolean;
  onChange: (value: string) => void;
}) {
  return (
    <input
      className={`${field} w-full${mono ? ' font-mono' : ''}`}
      placeholder={placeholder}
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

function DeleteCell({ label, onDelete }: { label: string; onDelete: () => void }) {
  return (
    <td>
      <button type="button" aria-label={label} onClick={onDelete}>
        <Trash2 size={12} />
      </button>
    </td>
  );
}

function AddRowButton({ label, onAdd }: { label: string; onAdd: () => void }) {
  return (
    <button type="button" className="mt-1 text-xs text-blue-600" onClick={onAdd}>
      <Plus size={11} className="inline" /> {label}
    </button>
  );
}

export function RowsTable({
  rows,
  keyTitle,
  keyPlaceholder,
  addLabel,
  onChange,
  prefix,
}: {
  rows: KeyValueRow[];
  keyTitle: string;
  keyPlaceholder: string;
  addLabel: string;
  prefix: 'p' | 'h';
  onChange: (rows: KeyValueRow[]) => void;
}) {
  const update = (id: string, patch: Partial<KeyValueRow>) =>
    onChange(rows.map((r) => (r.id === id ? { ...r, ...patch } : r)));
  return (
    <div>
      <table className="w-full text-xs">
        <thead>
          <tr>
            <th className="w-6" />
            <th className="text-left">{keyTitle}</th>
            <th className="text-left">Value</th>
            <th className="w-6" />
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.id}>
              <EnabledCell checked={r.enabled} onChange={(enabled) => update(r.id, { enabled })} />
              <td>
                <TextField
                  placeholder={keyPlaceholder}
                  label={`${keyTitle} key`}
                  value={r.key}
                  onChange={(key) => update(r.id, { key })}
                />
              </td>
              <td>
                <TextField
                  mono
                  placeholder="Value..."
                  label={`${keyTitle} value`}
                  value={r.value}
                  onChange={(value) => update(r.id, { value })}
                />
              </td>
              <DeleteCell label="Delete row" onDelete={() => onChange(rows.filter((x) => x.id !== r.id))} />
            </tr>
          ))}
        </tbody>
      </table>
      <AddRowButton
        label={addLabel}
        onAdd={() => onChange([...rows, { id: `${prefix}_${Date.now()}`, key: '', value: '', enabled: true }])}
      />
    </div>
  );
}

/** A file input that keeps the picked file in page memory and hands back its reference. */
export function FilePicker({
  label,
  file,
  onPicked,
  onError,
}: {
  label: string;
  file: UploadRef | undefined;
  onPicked: (ref: UploadRef) => void;
  onError: (message: string) => void;
}) {
  return (
    <span className="flex min-w-0 items-center gap-1">
      <input
        type="file"
        aria-label={label}
        className="max-w-[220px] text-xs"
        onChange={(e) => {
          const picked = e.target.files?.[0];
          e.target.value = '';
          if (!picked) return;
          holdPickedFile(picked).then(
            (ref) => {
              releaseFile(file);
              onPicked(ref);
            },
            (err: unknown) => onError((err as Error).message),
          );
        }}
      />
      {file && (
        <span
          className="truncate font-mono"
          title={file.fileName}
        >{`${file.fileName} (${formatSize(file.size)})`}</span>
      )}
    </span>
  );
}

export function FormDataTable({
  rows,
  onChange,
  onError,
}: {
  rows: FormDataRow[];
  onChange: (update: (rows: FormDataRow[]) => FormDataRow[]) => void;
  onError: (message: string) => void;
}) {
  const update = (id: string, patch: Partial<FormDataRow>) =>
    onChange((list) => list.map((r) => (r.id === id ? { ...r, ...patch } : r)));
  return (
    <div data-testid="form-data-rows">
      <table className="w-full text-xs">
        <thead>
          <tr>
            <th className="w-6" />
            <th className="text-left">Key</th>
            <th className="w-16 text-left">Type</th>
            <th className="text-left">Value</th>
            <th className="w-6" />
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.id}>
              <EnabledCell checked={r.enabled} onChange={(enabled) => update(r.id, { enabled })} />
              <td>
                <TextField
                  placeholder="Part name..."
                  label="Part key"
                  value={r.key}
                  onChange={(key) => update(r.id, { key })}
                />
              </td>
              <td>
                <select
                  aria-label="Part type"
                  className={field}
                  value={r.type}
                  onChange={(e) => update(r.id, { type: e.target.value === 'file' ? 'file' : 'text' })}
                >
                  <option value="text">Text</option>
                  <option value="file">File</option>
                </select>
              </td>
              <td>
                {r.type === 'file' ? (
                  <FilePicker
                    label="Part file"
                    file={r.file}
                    onPicked={(file) => update(r.id, { file })}
                    onError={onError}
                  />
                ) : (
                  <TextField
                    mono
                    placeholder="Value..."
                    label="Part value"
                    value={r.value}
                    onChange={(value) => update(r.id, { value })}
                  />
                )}
              </td>
              <DeleteCell
                label="Delete part"
                onDelete={() => {
                  releaseFile(r.file);
                  onChange((list) => list.filter((x) => x.id !== r.id));
                }}
              />
            </tr>
          ))}
        </tbody>
      </table>
      <AddRowButton
        label="Add Part"
        onAdd={() =>
          onChange((list) => [
            ...list,
            { id: `f_${Date.now()}_${list.length}`, key: '', value: '', enabled: true, type: 'text' },
          ])
        }
      />
      <div className="mt-1 text-[var(--text-muted)]">{`Files stay in this page only (up to ${formatUploadLimit()} in all); pick them again after a reload.`}</div>
    </div>
  );
}
