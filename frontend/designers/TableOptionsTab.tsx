// The Options and Comment tabs of the table designer: the table-level settings of the model.
import type { Dispatch, SetStateAction } from 'react';
import { designerInput as input } from './DesignerParts';
import { CHARSETS, COLLATIONS, TABLE_ENGINES, type TableDesignModel } from './tableDesignModel';

export function TableOptionsTab({
  model,
  setModel,
  isNew,
}: {
  model: TableDesignModel;
  setModel: Dispatch<SetStateAction<TableDesignModel>>;
  isNew: boolean;
}) {
  return (
    <div className="max-w-[600px] p-3">
      <h3 className="mb-2 font-semibold">Table Options</h3>
      {!isNew && <p className="mb-2 opacity-70">The options of an existing table are not changed by Save.</p>}
      <div className="grid grid-cols-2 gap-2">
        <label>Storage Engine:</label>
        <select
          className={input}
          value={model.engine}
          onChange={(e) => setModel((m) => ({ ...m, engine: e.target.value }))}
        >
          {TABLE_ENGINES.map((t) => (
            <option key={t}>{t}</option>
          ))}
        </select>
        <label>Character Set:</label>
        <select
          className={input}
          value={model.charset}
          onChange={(e) => setModel((m) => ({ ...m, charset: e.target.value }))}
        >
          {CHARSETS.map((t) => (
            <option key={t}>{t}</option>
          ))}
        </select>
        <label>Collation:</label>
        <select
          className={input}
          value={model.collation}
          onChange={(e) => setModel((m) => ({ ...m, collation: e.target.value }))}
        >
          {COLLATIONS.map((t) => (
            <option key={t}>{t}</option>
          ))}
        </select>
        <label>Auto Increment Start:</label>
        <input
          aria-label="Auto Increment Start"
          className={input}
          placeholder="e.g. 1"
          value={model.autoIncrementStart}
          onChange={(e) => setModel((m) => ({ ...m, autoIncrementStart: e.target.value }))}
        />
      </div>
    </div>
  );
}

export function TableCommentTab({
  model,
  setModel,
}: {
  model: TableDesignModel;
  setModel: Dispatch<SetStateAction<TableDesignModel>>;
}) {
  return (
    <div className="flex h-full flex-col p-3">
      <label className="mb-1">Table Description / Comment:</label>
      <textarea
        aria-label="Table comment"
        className={`${input} flex-1`}
        placeholder="Write table description here..."
        value={model.tableComment}
        onChange={(e) => setModel((m) => ({ ...m, tableComment: e.target.value }))}
      />
    </div>
  );
}
