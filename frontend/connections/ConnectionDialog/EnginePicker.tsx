import { useRef, type KeyboardEvent } from 'react';
import { Database } from 'lucide-react';
import { CONNECTION_ENGINES, type EngineId } from '../profile';

export interface EnginePickerProps {
  value: EngineId;
  onChange: (engine: EngineId) => void;
}

/** How far each key moves the choice along the engines; Home and End go to the ends. */
const STEP: Record<string, number> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

/**
 * The engines as one radio group: a single tab stop (the chosen engine), the arrow keys move the choice
 * round the group and select it, Home and End jump to the first and last.
 */
export function EnginePicker({ value, onChange }: EnginePickerProps) {
  const group = useRef<HTMLDivElement>(null);
  const current = Math.max(
    0,
    CONNECTION_ENGINES.findIndex((e) => e.id === value),
  );

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const count = CONNECTION_ENGINES.length;
    let next: number;
    if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = count - 1;
    else if (e.key in STEP) next = (current + STEP[e.key] + count) % count;
    else return;
    e.preventDefault();
    const engine = CONNECTION_ENGINES[next];
    onChange(engine.id);
    group.current?.querySelector<HTMLElement>(`[data-engine="${engine.id}"]`)?.focus();
  };

  return (
    <div
      ref={group}
      className="grid grid-cols-6 gap-2 px-4 pt-3"
      role="radiogroup"
      aria-label="Database engine"
      onKeyDown={onKeyDown}
    >
      {CONNECTION_ENGINES.map((engine, i) => {
        const selected = i === current;
        return (
          <button
            key={engine.id}
            type="button"
            role="radio"
            aria-checked={selected}
            tabIndex={selected ? 0 : -1}
            data-engine={engine.id}
            onClick={() => onChange(engine.id)}
            className="flex flex-col items-center gap-1 rounded-md px-1 py-2 text-[11px]"
            style={{
              border: selected ? `2px solid ${engine.color}` : '2px solid var(--border-light)',
              background: 'var(--bg-card)',
              color: selected ? engine.color : 'var(--text-main)',
              fontWeight: selected ? 700 : 400,
            }}
          >
            <Database size={20} color={engine.color} aria-hidden />
            <span>{engine.label}</span>
          </button>
        );
      })}
    </div>
  );
}
