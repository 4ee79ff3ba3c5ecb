// Search box over actions, tables of the active database and saved connections.
import { useEffect, useMemo, useRef, useState } from 'react';
import {
  Activity,
  ArrowRight,
  Cable,
  FilePlus2,
  GitCompare,
  Moon,
  Search,
  Shield,
  ShieldCheck,
  SquareTerminal,
  Table2,
  Zap,
} from 'lucide-react';
import {
  buildPaletteEntries,
  filterPalette,
  moveSelection,
  type PaletteIcon,
  type PaletteInput,
} from './paletteEntries';
import { DialogFrame } from '../deps';

export interface CommandPaletteProps extends PaletteInput {
  isOpen: boolean;
  onClose: () => void;
  savedQueries?: unknown[];
}

const ICONS: Record<PaletteIcon, typeof Search> = {
  query: FilePlus2,
  spotlight: Zap,
  privacy: Shield,
  theme: Moon,
  diff: GitCompare,
  monitor: Activity,
  advisor: ShieldCheck,
  terminal: SquareTerminal,
  table: Table2,
  connection: Cable,
};

export function CommandPalette(props: CommandPaletteProps) {
  const { isOpen, onClose } = props;
  const [text, setText] = useState('');
  const [index, setIndex] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const dark = props.theme === 'dark';

  useEffect(() => {
    if (!isOpen) return;
    setText('');
    setIndex(0);
    const timer = setTimeout(() => inputRef.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [isOpen]);

  // Built only while open: closed, the palette renders with the workspace on every change (a database of
  // thousands of tables included) and shows nothing.
  const entries = useMemo(() => (isOpen ? buildPaletteEntries(props) : []), [isOpen, props]);
  const shown = useMemo(() => filterPalette(entries, text), [entries, text]);

  useEffect(() => {
    const el = listRef.current?.querySelector<HTMLElement>(`[data-index="${index}"]`);
    el?.scrollIntoView?.({ block: 'nearest' });
  }, [index]);

  if (!isOpen) return null;

  const runEntry = (i: number) => {
    const entry = shown[i];
    if (!entry) return;
    entry.action();
    onClose();
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setIndex((i) => moveSelection(i, shown.length, 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setIndex((i) => moveSelection(i, shown.length, -1));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      runEntry(index);
    }
  };

  const muted = dark ? '#8b949e' : '#656d76';
  return (
    <DialogFrame
      bare
      title="Command Palette"
      onClose={onClose}
      onBackdrop={onClose}
      overlayClassName="fixed inset-0 z-[300] flex justify-center"
      overlayStyle={{ background: 'rgba(0, 0, 0, 0.55)', backdropFilter: 'blur(5px)', paddingTop: '12vh' }}
      overlayTestId="command-palette"
      initialFocus="input"
      className="flex h-fit w-[640px] max-w-[92vw] flex-col overflow-hidden rounded-xl border shadow-2xl"
      style={{
        background: dark ? '#222326' : '#ffffff',
        borderColor: dark ? '#383840' : '#d0d7de',
        color: dark ? '#e6edf3' : '#1f2328',
      }}
    >
      <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: dark ? '#333338' : '#e1e4e8' }}>
        <Search size={16} color={muted} />
        <input
          ref={inputRef}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setIndex(0);
          }}
          onKeyDown={onKeyDown}
          placeholder="Type a table name, action, or command (⌘K)..."
          className="focus-ring-inset flex-1 bg-transparent text-[15px]"
          aria-label="Command"
          role="combobox"
          aria-expanded="true"
          aria-controls="command-palette-list"
          aria-activedescendant={shown[index] ? `command-palette-option-${index}` : undefined}
        />
        <span
          className="rounded border px-1.5 text-[10px]"
          style={{ borderColor: 'var(--kbd-border)', background: 'var(--kbd-bg)', color: 'var(--kbd-text)' }}
        >
          ESC
        </span>
      </div>
      <div
        ref={listRef}
        id="command-palette-list"
        className="max-h-[380px] overflow-y-auto py-1"
        role="listbox"
        aria-label="Results"
      >
        {shown.length === 0 ? (
          <div className="px-4 py-6 text-center text-[12px]" style={{ color: muted }}>
            {`No matching tables or actions found for "${text}".`}
          </div>
        ) : (
          shown.map((entry, i) => {
            const Icon = ICONS[entry.icon];
            const selected = i === index;
            return (
              <div
                key={entry.id}
                role="option"
                id={`command-palette-option-${i}`}
                aria-selected={selected}
                data-index={i}
                className="flex cursor-pointer items-center gap-3 px-4 py-2"
                style={{ background: selected ? (dark ? '#2b303c' : '#eef4fc') : 'transparent' }}
                onMouseMove={() => setIndex(i)}
                onClick={() => runEntry(i)}
              >
                <span
                  className="flex h-[28px] w-[28px] shrink-0 items-center justify-center rounded-md"
                  style={{ background: dark ? '#2e2e34' : '#f0f1f3' }}
                >
                  <Icon size={14} color="#0969da" />
                </span>
                <span className="min-w-0 flex-1">
                  <span className={`block truncate text-[13px] ${selected ? 'font-bold' : ''}`}>{entry.title}</span>
                  <span className="block truncate text-[11px]" style={{ color: muted }}>
                    {entry.subtitle}
                  </span>
                </span>
                <span className="text-[10px] uppercase tracking-wide" style={{ color: muted }}>
                  {entry.category}
                </span>
                {selected && <ArrowRight size={13} color={muted} />}
              </div>
            );
          })
        )}
      </div>
      <div
        className="flex items-center justify-between border-t px-4 py-2 text-[11px]"
        style={{ borderColor: dark ? '#333338' : '#e1e4e8', color: muted }}
      >
        <span className="flex gap-3">
          <span>↑↓ to navigate</span>
          <span>↵ to select</span>
          <span>ESC to dismiss</span>
        </span>
        <span>ZorvaSQL Spotlight</span>
      </div>
    </DialogFrame>
  );
}
