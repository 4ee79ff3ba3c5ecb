// The window the SQL-file and dump dialogs draw inside the app's DialogFrame: title bar, General | Message Log
// switch, labelled rows, the log view and the footer.
import { useEffect, useRef, type ReactNode } from 'react';
import { DialogFrame } from './deps';
import { ENCODINGS, logLineColour } from './transferText';

export type DialogTab = 'general' | 'log';

export function JobDialogWindow(props: {
  title: string;
  tab: DialogTab;
  onTab: (tab: DialogTab) => void;
  onClose: () => void;
  children: ReactNode;
  footer: ReactNode;
}) {
  return (
    <DialogFrame
      bare
      title={props.title}
      onClose={props.onClose}
      overlayClassName="fixed inset-0 z-[9000] flex items-center justify-center"
      overlayStyle={{ background: 'var(--overlay-backdrop)' }}
      className="w-[560px] max-w-[95vw] overflow-hidden rounded-lg border"
      style={{
        background: 'var(--overlay-surface)',
        color: 'var(--overlay-text)',
        borderColor: 'var(--overlay-border)',
        boxShadow: 'var(--overlay-shadow)',
      }}
    >
      <div className="relative flex items-center border-b px-3 py-2" style={{ borderColor: 'var(--overlay-border)' }}>
        <div className="flex gap-1.5">
          <button
            type="button"
            title="Close"
            aria-label="Close"
            data-dialog-close
            onClick={props.onClose}
            className="h-3 w-3 rounded-full"
            style={{ background: '#ff5f57' }}
          />
          <span className="h-3 w-3 rounded-full" style={{ background: '#febc2e' }} />
          <span className="h-3 w-3 rounded-full" style={{ background: '#28c840' }} />
        </div>
        <div className="absolute left-1/2 -translate-x-1/2 text-sm font-semibold">{props.title}</div>
      </div>
      <div className="flex justify-center gap-1 px-4 pt-3" role="tablist">
        {(['general', 'log'] as const).map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={props.tab === t}
            onClick={() => props.onTab(t)}
            className="rounded px-3 py-1 text-xs"
            style={{
              background: props.tab === t ? 'var(--accent-info)' : 'var(--overlay-box)',
              color: props.tab === t ? '#fff' : undefined,
            }}
          >
            {t === 'general' ? 'General' : 'Message Log'}
          </button>
        ))}
      </div>
      <div className="space-y-2 px-5 py-4 text-sm">{props.children}</div>
      <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
        {props.footer}
      </div>
    </DialogFrame>
  );
}

export function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="grid grid-cols-[110px_1fr] items-center gap-2">
      <span className="text-right text-xs" style={{ color: 'var(--overlay-muted)' }}>
        {label}
      </span>
      <span className="flex min-w-0 items-center gap-1">{children}</span>
    </label>
  );
}

export function Check({
  label,
  checked,
  onChange,
}: {
  label: string;
  checked: boolean;
  onChange: (v: boolean) => void;
}) {
  return (
    <label className="ml-[118px] flex items-center gap-2 text-xs">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {label}
    </label>
  );
}

export function LogView({ lines, height = 160 }: { lines: string[]; height?: number }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [lines]);
  return (
    <div
      ref={box}
      data-testid="job-log"
      className="overflow-auto rounded border p-2 font-mono text-[11px]"
      style={{ height, borderColor: 'var(--overlay-border)', background: 'var(--overlay-box)' }}
    >
      {lines.map((line, i) => (
        <div key={i} className="whitespace-pre-wrap break-all" style={{ color: logLineColour(line) }}>
          {line}
        </div>
      ))}
    </div>
  );
}

export function FooterButton({
  children,
  onClick,
  disabled,
  colour,
}: {
  children: ReactNode;
  onClick: () => void;
  disabled?: boolean;
  colour?: string;
}) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className="rounded-md border px-3 py-1.5 text-sm disabled:opacity-50"
      style={{ borderColor: 'var(--overlay-border)', color: colour }}
    >
      {children}
    </button>
  );
}

export function EncodingSelect({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  return (
    <Row label="Encoding:">
      <select
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className="rounded border px-2 py-1 text-xs"
        style={{ borderColor: 'var(--overlay-border)', background: 'transparent' }}
      >
        {ENCODINGS.map((e) => (
          <option key={e} value={e}>
            {e}
          </option>
        ))}
      </select>
    </Row>
  );
}
