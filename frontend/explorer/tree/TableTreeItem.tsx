import { memo, type MouseEvent } from 'react';
import { TableIcon } from './TableIcon';
import { treePlace } from './treeModel';

interface Props {
  tableName: string;
  /** The row's place in its folder's whole list of tables (`index` of `count`). */
  index: number;
  count: number;
  isSelected: boolean;
  highlightTerm: string;
  treeLevel: number;
  parentKey: string;
  onSelect: (t: string) => void;
  onOpenData: (t: string) => void;
  onContextMenu: (e: MouseEvent, t: string) => void;
}

function Highlighted({ text, term }: { text: string; term: string }) {
  const t = term.trim().toLowerCase();
  const i = t ? text.toLowerCase().indexOf(t) : -1;
  if (i < 0) return <>{text}</>;
  return (
    <>
      {text.slice(0, i)}
      <mark style={{ background: 'rgba(255, 215, 0, 0.35)', color: 'inherit', fontWeight: 700 }}>
        {text.slice(i, i + t.length)}
      </mark>
      {text.slice(i + t.length)}
    </>
  );
}

export const TableTreeItem = memo(function TableTreeItem(p: Props) {
  return (
    <div
      role="treeitem"
      aria-level={p.treeLevel}
      aria-selected={p.isSelected}
      {...treePlace(p.index, p.count)}
      tabIndex={-1}
      data-tree-key={`${p.parentKey}/${p.tableName}`}
      data-tree-parent={p.parentKey}
      data-testid="tree-table"
      data-table-name={p.tableName}
      className="flex h-[22px] cursor-pointer items-center gap-1.5 truncate rounded px-1 text-[12px]"
      style={{
        background: p.isSelected ? 'var(--blue-bg)' : undefined,
        color: p.isSelected ? 'var(--blue)' : 'var(--text-main)',
        fontWeight: p.isSelected ? 600 : 400,
      }}
      onClick={() => p.onSelect(p.tableName)}
      onDoubleClick={() => p.onOpenData(p.tableName)}
      onContextMenu={(e) => p.onContextMenu(e, p.tableName)}
    >
      <TableIcon size={14} />
      <span className="truncate">
        <Highlighted text={p.tableName} term={p.highlightTerm} />
      </span>
    </div>
  );
});
