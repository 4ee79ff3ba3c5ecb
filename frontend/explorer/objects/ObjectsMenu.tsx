// The Objects tab's context menu: what it offers for the tables under it, drawn by the sidebar menus'
// frame (submenus for Duplicate, Dump SQL File and Maintain).
import { MAINTENANCE_ACTIONS, actionLabel, type MaintenanceAction } from '../sql/sql';
import type { MenuEntry } from '../menus/MenuFrame';
import type { ObjectsViewProps } from './objectsViewProps';
import type { useObjectsTableOperations } from './useObjectsTableOperations';

/** What the menu works on: how many tables are selected, the row under it, and the tables an entry acts on. */
export interface ObjectsMenuTarget {
  n: number;
  menuTable: string;
  targetsOf: (useWorkspace: boolean) => string[];
}

/** The view's own openers the menu offers. */
export type ObjectsMenuOpeners = Pick<
  ObjectsViewProps,
  'onOpenTableData' | 'onOpenTableDesigner' | 'onNewTable' | 'onOpenDataTransfer'
>;

/** The menu's entries; `targetsOf` names the tables an entry works on (the selection, or the row under the menu). */
export function objectsMenuItems(
  { n, menuTable, targetsOf }: ObjectsMenuTarget,
  ops: ReturnType<typeof useObjectsTableOperations>,
  startDump: (table: string, withData: boolean) => void,
  view: ObjectsMenuOpeners,
): MenuEntry[] {
  const plural = n > 1;
  return [
    {
      label: plural ? `Open ${n} Tables` : 'Open Table',
      hint: '↵',
      bold: true,
      onSelect: () => targetsOf(true).forEach((t) => view.onOpenTableData?.(t)),
    },
    { label: 'Design Table', hint: '⌘ D', onSelect: () => view.onOpenTableDesigner?.(menuTable) },
    { label: 'New Table...', onSelect: () => view.onNewTable?.() },
    { kind: 'separator' },
    {
      label: plural ? `Empty ${n} Tables` : 'Empty Table',
      onSelect: () => ops.emptyOrTruncate('empty', targetsOf(false)),
    },
    {
      label: plural ? `Truncate ${n} Tables` : 'Truncate Table',
      onSelect: () => ops.emptyOrTruncate('truncate', targetsOf(false)),
    },
    { label: plural ? `Delete ${n} Tables` : 'Delete Table', danger: true, onSelect: () => ops.drop(targetsOf(true)) },
    {
      kind: 'sub',
      key: 'duplicate',
      label: 'Duplicate Table',
      items: [
        { label: 'Structure Only...', onSelect: () => ops.duplicate(menuTable, false) },
        { label: 'Structure and Data...', onSelect: () => ops.duplicate(menuTable, true) },
      ],
    },
    { kind: 'separator' },
    { label: 'Import Wizard...', onSelect: () => view.onOpenDataTransfer?.('import') },
    { label: 'Export Wizard...', onSelect: () => view.onOpenDataTransfer?.('export') },
    { kind: 'separator' },
    {
      kind: 'sub',
      key: 'dump',
      label: 'Dump SQL File',
      items: [
        { label: 'Structure and Data...', onSelect: () => startDump(menuTable, true) },
        { label: 'Structure Only...', onSelect: () => startDump(menuTable, false) },
      ],
    },
    {
      kind: 'sub',
      key: 'maintain',
      label: plural ? 'Maintain Tables' : 'Maintain',
      items: MAINTENANCE_ACTIONS.map((a: MaintenanceAction) => ({
        label: actionLabel(a),
        onSelect: () => void ops.runMaintain(a, targetsOf(false)),
      })),
    },
    { kind: 'separator' },
    { label: 'Copy', hint: '⌘ C', onSelect: () => ops.copy(menuTable) },
    {
      label: ops.clipboard ? `Paste Table (${ops.clipboard.tableName})` : 'Paste',
      hint: '⌘ V',
      onSelect: () => ops.startPaste(),
    },
    { label: 'Rename', onSelect: () => ops.startRename(menuTable) },
  ];
}
