// The Fields tab of the table designer: one row per column, and the properties of the selected one below.
import type { Dispatch, SetStateAction } from 'react';
import { KeyRound } from 'lucide-react';
import { designerCell as cell, designerInput as input } from './DesignerParts';
import { COLUMN_TYPES, updateDesignerColumn, type TableDesignModel } from './tableDesignModel';

const nullableOf = (c: { nullable?: boolean; isNullable?: boolean }) =>
  c.nullable !== undefined ? c.nullable : c.isNullable !== false;

export function TableFieldsTab({
  model,
  setModel,
}: {
  model: TableDesignModel;
  setModel: Dispatch<SetStateAction<TableDesignModel>>;
}) {
  const selected = model.columns[model.selectedColIndex];
  return (
    <div className="flex h-full flex-col">
      <table className="w-full border-collapse" data-testid="fields-grid">
        <thead className="sticky top-0 bg-[var(--panel-bg)]">
          <tr>
            {['#', 'Name', 'Type', 'Length', 'Decimals', 'Not Null', 'Key', 'Comment'].map((h) => (
              <th key={h} className={`${cell} text-left`}>
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {model.columns.map((c, i) => (
            <tr
              key={c.id}
              className={`h-[27px] ${i === model.selectedColIndex ? 'bg-[#0969da22]' : i % 2 ? 'bg-[var(--hover-bg)]' : ''}`}
              aria-selected={i === model.selectedColIndex}
              onClick={() => setModel((m) => ({ ...m, selectedColIndex: i }))}
              // A field reached with Tab chooses its row, as a click does.
              onFocus={() => setModel((m) => (m.selectedColIndex === i ? m : { ...m, selectedColIndex: i }))}
            >
              <td className={cell}>{i + 1}</td>
              <td className={cell}>
                <input
                  aria-label={`Name of field ${i + 1}`}
                  className={`${input} ${c.isPrimaryKey ? 'font-bold' : ''}`}
                  value={c.name}
                  onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'name', e.target.value))}
                />
              </td>
              <td className={cell}>
                <select
                  aria-label={`Type of field ${i + 1}`}
                  className={input}
                  value={c.dataType}
                  onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'dataType', e.target.value))}
                >
                  {!(COLUMN_TYPES as readonly string[]).includes(c.dataType) && (
                    <option value={c.dataType}>{c.dataType}</option>
                  )}
                  {COLUMN_TYPES.map((t) => (
                    <option key={t} value={t}>
                      {t}
                    </option>
                  ))}
                </select>
              </td>
              <td className={cell}>
                <input
                  aria-label={`Length of field ${i + 1}`}
                  className={input}
                  value={c.length ?? ''}
                  onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'length', e.target.value))}
                />
              </td>
              <td className={cell}>
                <input
                  aria-label={`Decimals of field ${i + 1}`}
                  className={input}
                  value={c.decimals ?? ''}
                  onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'decimals', e.target.value))}
                />
              </td>
              <td className={cell}>
                <input
                  type="checkbox"
                  aria-label={`Not null ${i + 1}`}
                  checked={!nullableOf(c)}
                  onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'isNullable', !e.target.checked))}
                />
              </td>
              <td className={cell}>{c.isPrimaryKey ? <KeyRound size={13} color="#d4a017" /> : null}</td>
              <td className={cell}>
                <input
                  aria-label={`Comment of field ${i + 1}`}
                  className={input}
                  placeholder="Comment..."
                  value={c.comment ?? ''}
                  onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'comment', e.target.value))}
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {selected && (
        <div className="mt-auto h-[140px] border-t border-[var(--border-color)] p-2">
          <div className="mb-1">
            Field Properties: <b>{selected.name}</b> ({selected.dataType})
          </div>
          <div className="grid grid-cols-5 gap-2">
            <label>
              Default Value:
              <input
                aria-label="Default value"
                className={input}
                placeholder="NULL or value"
                value={selected.defaultValue ?? ''}
                onChange={(e) =>
                  setModel((m) => updateDesignerColumn(m, m.selectedColIndex, 'defaultValue', e.target.value))
                }
              />
            </label>
            <label>
              Not Null:
              <br />
              <input
                type="checkbox"
                checked={!nullableOf(selected)}
                onChange={(e) =>
                  setModel((m) => updateDesignerColumn(m, m.selectedColIndex, 'isNullable', !e.target.checked))
                }
              />{' '}
              Not Null
            </label>
            <label>
              Auto Increment:
              <br />
              <input
                type="checkbox"
                checked={selected.isAutoIncrement}
                onChange={(e) =>
                  setModel((m) => updateDesignerColumn(m, m.selectedColIndex, 'isAutoIncrement', e.target.checked))
                }
              />{' '}
              Auto Increment
            </label>
            <label>
              Primary Key:
              <br />
              <input
                type="checkbox"
                checked={selected.isPrimaryKey}
                onChange={(e) =>
                  setModel((m) => updateDesignerColumn(m, m.selectedColIndex, 'isPrimaryKey', e.target.checked))
                }
              />{' '}
              Primary Key
            </label>
            <label>
              Comment:
              <input
                className={input}
                placeholder="Field comment"
                value={selected.comment ?? ''}
                onChange={(e) =>
                  setModel((m) => updateDesignerColumn(m, m.selectedColIndex, 'comment', e.target.value))
                }
              />
            </label>
          </div>
        </div>
      )}
    </div>
  );
}
