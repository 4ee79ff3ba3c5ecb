// The in-place editor of one table-data cell: the text field, the calendar and time picker for temporal
// columns, and the save and cancel buttons. The grid owns the editing state and the commit rules.
import type { Dispatch, KeyboardEvent, ReactNode, RefObject, SetStateAction } from 'react';
import { Calendar, Check, X } from 'lucide-react';
import { TEMPORAL_PLACEHOLDER, type temporalKind } from './gridText';
import DateTimePicker from './DateTimePicker';

/** Acts on mouse down and keeps the focus in the field, so the field's blur does not commit first. */
function EditorButton({ title, onPress, children }: { title: string; onPress: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      onMouseDown={(e) => {
        e.preventDefault();
        onPress();
      }}
    >
      {children}
    </button>
  );
}

export interface CellEditorProps {
  /** What is edited, as a screen reader names the field ("name, row 3"). */
  label: string;
  inputRef: RefObject<HTMLInputElement | null>;
  value: string;
  kind: ReturnType<typeof temporalKind>;
  pickerOpen: boolean;
  setPickerOpen: Dispatch<SetStateAction<boolean>>;
  onChange: (text: string) => void;
  onBlur: () => void;
  onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => void;
  onCommit: (override?: { value: string | null }) => void;
  onCancel: () => void;
}

export function CellEditor({
  label,
  inputRef,
  value,
  kind,
  pickerOpen,
  setPickerOpen,
  onChange,
  onBlur,
  onKeyDown,
  onCommit,
  onCancel,
}: CellEditorProps) {
  return (
    <div className="relative flex items-center gap-1">
      <input
        ref={inputRef}
        aria-label={`Edit ${label}`}
        autoFocus
        value={value === 'NULL' ? '' : value}
        placeholder={kind ? TEMPORAL_PLACEHOLDER[kind] : undefined}
        onFocus={(e) => e.currentTarget.select()}
        onChange={(e) => onChange(e.target.value)}
        onBlur={onBlur}
        onKeyDown={onKeyDown}
        className={`w-full rounded border px-1 py-0.5 text-xs outline-none ${kind ? 'font-mono' : ''}`}
        style={{
          borderColor: 'var(--blue)',
          background: 'var(--bg-window)',
          minWidth: kind === 'date' ? 145 : kind === 'time' ? 115 : kind === 'datetime' ? 185 : undefined,
        }}
      />
      {kind && (
        <EditorButton title="Open Calendar / Time Picker" onPress={() => setPickerOpen((o) => !o)}>
          <Calendar size={12} />
        </EditorButton>
      )}
      <EditorButton title="Save changes" onPress={() => onCommit()}>
        <Check size={12} />
      </EditorButton>
      <EditorButton title="Cancel" onPress={onCancel}>
        <X size={12} />
      </EditorButton>
      {kind && pickerOpen && (
        <div className="absolute left-0 top-full mt-1">
          <DateTimePicker
            value={value}
            type={kind}
            onChange={onChange}
            onCommit={() => {
              setPickerOpen(false);
              onCommit();
            }}
            onCancel={() => {
              setPickerOpen(false);
              onCancel();
            }}
            onSetNull={() => {
              setPickerOpen(false);
              onCommit({ value: null });
            }}
          />
        </div>
      )}
    </div>
  );
}
