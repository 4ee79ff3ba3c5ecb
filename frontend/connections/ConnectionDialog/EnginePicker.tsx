import { Database } from 'lucide-react';
import { CONNECTION_ENGINES, type EngineId } from '../profile';

export interface EnginePickerProps {
  value: EngineId;
  onChange: (engine: EngineId) => void;
}

export function EnginePicker({ value, onChange }: EnginePickerProps) {
  return (
    <div className="grid grid-cols-6 gap-2 px-4 pt-3" role="radiogroup" aria-label="Database engine">
      {CONNECTION_ENGINES.map((engine) => {
        const selected = engine.id === value;
        return (
          <button
            key={engine.id}
            type="button"
            role="radio"
            aria-checked={selected}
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
