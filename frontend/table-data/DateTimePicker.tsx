// Calendar and clock for date, date-time and time cells.
import { useEffect, useMemo, useState } from 'react';
import { ChevronLeft, ChevronRight, X } from 'lucide-react';
import {
  MONTH_NAMES,
  WEEKDAY_INITIALS,
  calendarCells,
  clampField,
  formatPickerValue,
  localNowParts,
  parsePickerValue,
  selectCell,
  shiftMonth,
  type PickerKind,
  type PickerParts,
} from './dateTime';

export interface DateTimePickerProps {
  value: string;
  type: PickerKind;
  isDark?: boolean;
  onChange: (text: string) => void;
  onCommit: () => void;
  onCancel: () => void;
  onSetNull?: () => void;
}

const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();

export default function DateTimePicker({ value, type, onChange, onCommit, onCancel, onSetNull }: DateTimePickerProps) {
  const [parts, setParts] = useState<PickerParts>(() => parsePickerValue(value, type));
  const [shown, setShown] = useState(() => ({ year: parts.year, month: parts.month }));

  useEffect(() => {
    const next = parsePickerValue(value, type);
    setParts((prev) => (formatPickerValue(prev, type) === formatPickerValue(next, type) ? prev : next));
    setShown((prev) =>
      prev.year === next.year && prev.month === next.month ? prev : { year: next.year, month: next.month },
    );
  }, [value, type]);

  const cells = useMemo(() => calendarCells(shown.year, shown.month), [shown]);
  const today = localNowParts();

  const emit = (next: PickerParts) => {
    setParts(next);
    onChange(formatPickerValue(next, type));
  };

  const setTimeField = (field: 'hours' | 'minutes' | 'seconds', text: string) =>
    emit({ ...parts, [field]: clampField(text, 0, field === 'hours' ? 23 : 59) });

  const two = (n: number) => String(n).padStart(2, '0');

  return (
    <div
      className="z-50 w-[260px] rounded-lg border p-2 text-xs shadow-lg"
      style={{ background: 'var(--bg-window)', color: 'var(--text-main)', borderColor: 'var(--border)' }}
      onMouseDown={stop}
      onClick={stop}
      data-testid="date-time-picker"
    >
      {type !== 'time' && (
        <>
          <div className="mb-1 flex items-center justify-between">
            <button
              type="button"
              title="Previous Month"
              onClick={() => setShown(shiftMonth(shown.year, shown.month, -1))}
              className="rounded p-1 hover:bg-[var(--bg-hover)]"
            >
              <ChevronLeft size={14} />
            </button>
            <span className="font-semibold">
              {MONTH_NAMES[shown.month - 1]} {shown.year}
            </span>
            <button
              type="button"
              title="Next Month"
              onClick={() => setShown(shiftMonth(shown.year, shown.month, 1))}
              className="rounded p-1 hover:bg-[var(--bg-hover)]"
            >
              <ChevronRight size={14} />
            </button>
          </div>
          <div className="grid grid-cols-7 text-center" style={{ color: 'var(--text-muted)' }}>
            {WEEKDAY_INITIALS.map((d) => (
              <div key={d} className="py-0.5">
                {d}
              </div>
            ))}
          </div>
          <div className="grid grid-cols-7 text-center">
            {cells.map((cell, i) => {
              const inMonth = cell.offset === 0;
              const selected =
                inMonth && parts.year === shown.year && parts.month === shown.month && parts.day === cell.day;
              const isToday =
                inMonth && today.year === shown.year && today.month === shown.month && today.day === cell.day;
              return (
                <button
                  type="button"
                  key={i}
                  onClick={() => {
                    const next = selectCell(parts, shown, cell);
                    setShown({ year: next.year, month: next.month });
                    emit(next);
                  }}
                  className={`m-[1px] rounded py-1 ${selected ? 'font-bold text-white' : ''} ${isToday && !selected ? 'underline' : ''}`}
                  style={{
                    background: selected ? 'var(--blue)' : undefined,
                    color: selected ? '#fff' : inMonth ? undefined : 'var(--text-sub)',
                  }}
                >
                  {cell.day}
                </button>
              );
            })}
          </div>
        </>
      )}
      {type !== 'date' && (
        <div className="mt-2 flex items-center justify-center gap-1 font-mono">
          {(['hours', 'minutes', 'seconds'] as const).map((field, i) => (
            <span key={field} className="flex items-center gap-1">
              {i > 0 && ':'}
              <input
                aria-label={field}
                className="w-10 rounded border px-1 py-0.5 text-center"
                style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
                value={two(parts[field])}
                onChange={(e) => setTimeField(field, e.target.value)}
              />
            </span>
          ))}
        </div>
      )}
      <div className="mt-2 flex items-center justify-between gap-1">
        <button
          type="button"
          onClick={() => emit(localNowParts())}
          className="rounded border px-2 py-0.5"
          style={{ borderColor: 'var(--border)' }}
        >
          {type === 'time' ? 'Now' : 'Today'}
        </button>
        {onSetNull && (
          <button
            type="button"
            onClick={onSetNull}
            className="rounded border px-2 py-0.5 font-mono"
            style={{ borderColor: 'var(--border)' }}
          >
            NULL
          </button>
        )}
        <span className="flex-1" />
        <button type="button" title="Cancel" onClick={onCancel} className="rounded p-1 hover:bg-[var(--bg-hover)]">
          <X size={14} />
        </button>
        <button
          type="button"
          title="Apply Date"
          onClick={onCommit}
          className="rounded px-2 py-0.5 text-white"
          style={{ background: 'var(--blue)' }}
        >
          Apply
        </button>
      </div>
    </div>
  );
}
