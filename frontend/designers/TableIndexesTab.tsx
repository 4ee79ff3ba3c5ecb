// The Indexes tab of the table designer: one row per index, and the columns of the selected one below.
import type { Dispatch, SetStateAction } from 'react';
import { KeyRound, Trash2 } from 'lucide-react';
import { designerCell as cell, designerInput as input } from './DesignerParts';
import {
  INDEX_METHODS,
  INDEX_TYPES,
  toggleDesignerIndexColumn,
  updateDesignerIndex,
  type DesignerIndex,
  type TableDesignModel,
} from './tableDesignModel';

export function TableIndexesTab({
  model,
  setModel,
  removeIndex,
}: {
  model: TableDesignModel;
  setModel: Dispatch<SetStateAction<TableDesignModel>>;
  /** Removes the index at a position, asking first where the index is the primary key. */
  removeIndex: (position: number) => void;
}) {
  const selectedIndex = model.indexes[model.selectedIndexIdx];
  return (
    <div className="flex h-full flex-col">
      <table className="w-full border-collapse" data-testid="indexes-grid">
        <thead className="sticky top-0 bg-[var(--panel-bg)]">
          <tr>
            {['#', 'Index Name', 'Indexed Columns', 'Type', 'Method', 'Comment', ''].map((h) => (
              <th key={h} className={`${cell} text-left`}>
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {model.indexes.length === 0 && (
            <tr>
              <td colSpan={7} className="p-3 text-center">
                No indexes defined. Click <b>+ Add Index</b> above to create one.
              </td>
            </tr>
          )}
          {model.indexes.map((ix: DesignerIndex, i) => {
            const primary = ix.name === 'PRIMARY';
            return (
              <tr
                key={ix.id}
                className={`h-[27px] ${i === model.selectedIndexIdx ? 'bg-[#0969da22]' : ''}`}
                aria-selected={i === model.selectedIndexIdx}
                onClick={() => setModel((m) => ({ ...m, selectedIndexIdx: i }))}
                // A field reached with Tab chooses its row, as a click does.
                onFocus={() => setModel((m) => (m.selectedIndexIdx === i ? m : { ...m, selectedIndexIdx: i }))}
              >
                <td className={cell}>{i + 1}</td>
                <td className={cell}>
                  <span className="flex items-center gap-1">
                    {primary ? (
                      <KeyRound size={12} color="#d4a017" />
                    ) : (
                      <span className={ix.isUnique ? 'text-[#0969da]' : ''}>◆</span>
                    )}
                    <input
                      aria-label={`Index name ${i + 1}`}
                      className={`${input} ${primary ? 'text-[#d4a017]' : ''}`}
                      disabled={primary}
                      value={ix.name}
                      onChange={(e) => setModel((m) => updateDesignerIndex(m, i, 'name', e.target.value))}
                    />
                  </span>
                </td>
                <td className={cell}>({ix.columns.join(', ')})</td>
                <td className={cell}>
                  <select
                    aria-label={`Index type ${i + 1}`}
                    className={input}
                    disabled={primary}
                    value={ix.type}
                    onChange={(e) => setModel((m) => updateDesignerIndex(m, i, 'type', e.target.value))}
                  >
                    {INDEX_TYPES.map((t) => (
                      <option key={t}>{t}</option>
                    ))}
                  </select>
                </td>
                <td className={cell}>
                  <select
                    aria-label={`Index method ${i + 1}`}
                    className={input}
                    value={ix.method}
                    onChange={(e) => setModel((m) => updateDesignerIndex(m, i, 'method', e.target.value))}
                  >
                    {INDEX_METHODS.map((t) => (
                      <option key={t}>{t}</option>
                    ))}
                  </select>
                </td>
                <td className={cell}>
                  <input
                    className={input}
                    placeholder="Comment..."
                    value={ix.comment}
                    onChange={(e) => setModel((m) => updateDesignerIndex(m, i, 'comment', e.target.value))}
                  />
                </td>
                <td className={cell}>
                  <button
                    type="button"
                    title="Delete Index"
                    onClick={(e) => {
                      e.stopPropagation();
                      setModel((m) => ({ ...m, selectedIndexIdx: i }));
                      removeIndex(i);
                    }}
                  >
                    <Trash2 size={12} />
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {selectedIndex && (
        <div className="mt-auto h-[140px] border-t border-[var(--border-color)] p-2">
          <div className="mb-1">
            Index Columns &amp; Properties: <b>{selectedIndex.name}</b>{' '}
            <span className="text-[var(--text-muted)]">Select columns to include in this index</span>
          </div>
          <div className="flex flex-wrap gap-2">
            {model.columns.map((c) => (
              <label key={c.id} className="flex items-center gap-1 rounded border border-[var(--border-color)] px-1">
                <input
                  type="checkbox"
                  checked={selectedIndex.columns.includes(c.name)}
                  onChange={() => setModel((m) => toggleDesignerIndexColumn(m, m.selectedIndexIdx, c.name))}
                />
                {c.name}
              </label>
            ))}
          </div>
          <div className="mt-2 flex items-center gap-3">
            <label className="flex items-center gap-1">
              Index Type:
              <select
                className={input}
                disabled={selectedIndex.name === 'PRIMARY'}
                value={selectedIndex.type}
                onChange={(e) => setModel((m) => updateDesignerIndex(m, m.selectedIndexIdx, 'type', e.target.value))}
              >
                {INDEX_TYPES.map((t) => (
                  <option key={t}>{t}</option>
                ))}
              </select>
            </label>
            <label className="flex items-center gap-1">
              Index Method:
              <select
                className={input}
                value={selectedIndex.method}
                onChange={(e) => setModel((m) => updateDesignerIndex(m, m.selectedIndexIdx, 'method', e.target.value))}
              >
                {INDEX_METHODS.map((t) => (
                  <option key={t}>{t}</option>
                ))}
              </select>
            </label>
          </div>
        </div>
      )}
    </div>
  );
}
