// The Objects tab's context menu: what it offers for the tables under it, and the menu itself with its
// submenus (Duplicate, Dump SQL File, Maintain).
import { ChevronRight } from 'lucide-react';
import { MAINTENANCE_ACTIONS, actionLabel, type MaintenanceAction } from '../sql';
import type { placeMenu } from '../searchRule';
import type { useObjectsOperations } from './useObjectsOperations';

export type ObjectsMenuItem =
  | { label: string; hint?: string; bold?: boolean; danger?: boolean; onClick: () => void }
  | { sub: string; label: string; items: { label: string; onClick: () => void }[] }
  | 'sep';

/** The menu's entries; `targetsOf` names the tables an entry works on (the selection, or the row under the menu). */
export function objectsMenuItems({
  n,
  menuTable,
  targetsOf,
  ops,
  startDump,
  onOpenTableData,
  onOpenTableDesigner,
  onNewTable,
  onOpenDataTransfer,
}: {
  n: number;
  menuTable: string;
  targetsOf: (useWorkspace: boolean) => string[];
  ops: ReturnType<typeof useObjectsOperations>;
  startDump: (table: string, withData: boolean) => void;
  onOpenTableData?: (t: string) => void;
  onOpenTableDesigner?: (t: string) => void;
  onNewTable?: () => void;
  onOpenDataTransfer?: (mode: 'import' | 'export') => void;
}): ObjectsMenuItem[] {
  const plural = n > 1;
  return [
    {
      label: plural ? `Open ${n} Tables` : 'Open Table',
      hint: '↵',
      bold: true,
      onClick: () => targetsOf(true).forEach((t) => onOpenTableData?.(t)),
    },
    { label: 'Design Table', hint: '⌘ D', onClick: () => onOpenTableDesigner?.(menuTable) },
    { label: 'New Table...', onClick: () => onNewTable?.() },
    'sep',
    {
      label: plural ? `Empty ${n} Tables` : 'Empty Table',
      onClick: () => ops.emptyOrTruncate('empty', targetsOf(false)),
    },
    {
      label: plural ? `Truncate ${n} Tables` : 'Truncate Table',
      onClick: () => ops.emptyOrTruncate('truncate', targetsOf(false)),
    },
    { label: plural ? `Delete ${n} Tables` : 'Delete Table', danger: true, onClick: () => ops.drop(targetsOf(true)) },
    {
      sub: 'duplicate',
      label: 'Duplicate Table',
      items: [
        { label: 'Structure Only...', onClick: () => ops.duplicate(menuTable, false) },
        { label: 'Structure and Data...', onClick: () => ops.duplicate(menuTable, true) },
      ],
    },
    'sep',
    { label: 'Import Wizard...', onClick: () => onOpenDataTransfer?.('import') },
    { label: 'Export Wizard...', onClick: () => onOpenDataTransfer?.('export') },
    'sep',
    {
      sub: 'dump',
      label: 'Dump SQL File',
      items: [
        { label: 'Structure and Data...', onClick: () => startDump(menuTable, true) },
        { label: 'Structure Only...', onClick: () => startDump(menuTable, false) },
      ],
    },
    {
      sub: 'maintain',
      label: plural ? 'Maintain Tables' : 'Maintain',
      items: MAINTENANCE_ACTIONS.map((a: MaintenanceAction) => ({
        label: actionLabel(a),
        onClick: () => void ops.runMaintain(a, targetsOf(false)),
      })),
    },
    'sep',
    { label: 'Copy', hint: '⌘ C', onClick: () => ops.copy(menuTable) },
    {
      label: ops.clipboard ? `Paste Table (${ops.clipboard.tableName})` : 'Paste',
      hint: '⌘ V',
      onClick: () => ops.startPaste(),
    },
    { label: 'Rename', onClick: () => ops.startRename(menuTable) },
  ];
}

export function ObjectsMenu({
  items,
  position,
  openSub,
  setOpenSub,
  onClose,
}: {
  items: ObjectsMenuItem[];
  position: ReturnType<typeof placeMenu>;
  openSub: string | null;
  setOpenSub: (sub: string | null) => void;
  onClose: () => void;
}) {
  const menuPos = position;
  const doMenu = (fn: () => void) => () => {
    onClose();
    fn();
  };
  return (
    <div
      role="menu"
      data-testid="objects-menu"
      className="fixed rounded-md py-1 text-[12px] shadow-xl"
      style={{
        ...menuPos,
        minWidth: 220,
        zIndex: 9999,
        background: 'var(--bg-window)',
        border: '1px solid var(--border)',
      }}
      onClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
      onMouseLeave={() => setOpenSub(null)}
    >
      {items.map((it, i) => {
        if (it === 'sep') return <div key={i} className="my-1 h-px" style={{ background: 'var(--border)' }} />;
        if ('sub' in it) {
          return (
            <div key={i} className="relative" onMouseEnter={() => setOpenSub(it.sub)}>
              <div role="menuitem" className="flex h-6 items-center px-3 hover:bg-[#0969da] hover:text-white">
                <span className="flex-1">{it.label}</span>
                <ChevronRight size={12} />
              </div>
              {openSub === it.sub && (
                <div
                  role="menu"
                  className="absolute rounded-md py-1 shadow-lg"
                  style={{
                    left: '100%',
                    top: -4,
                    minWidth: 170,
                    background: 'var(--bg-window)',
                    border: '1px solid var(--border)',
                  }}
                >
                  {it.items.map((s, j) => (
                    <div
                      key={j}
                      role="menuitem"
                      className="flex h-6 items-center px-3 hover:bg-[#0969da] hover:text-white"
                      onClick={doMenu(s.onClick)}
                    >
                      {s.label}
                    </div>
                  ))}
                </div>
              )}
            </div>
          );
        }
        return (
          <div
            key={i}
            role="menuitem"
            onMouseEnter={() => setOpenSub(null)}
            onClick={doMenu(it.onClick)}
            className={`flex h-6 items-center px-3 ${it.danger ? 'text-red-600 hover:bg-red-600' : 'hover:bg-[#0969da]'} hover:text-white`}
            style={{ fontWeight: it.bold ? 600 : 400 }}
          >
            <span className="flex-1">{it.label}</span>
            {it.hint && <span className="font-mono text-[10px] opacity-70">{it.hint}</span>}
          </div>
        );
      })}
    </div>
  );
}
