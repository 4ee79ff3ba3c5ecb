import { FileCode } from 'lucide-react';
import { MenuFrame } from './MenuFrame';
import {
  actionLabel,
  GENERATE_ITEMS,
  MAINTENANCE_ACTIONS,
  sqlGenerate,
  sqlShowCreateTable,
  type MaintenanceAction,
} from '../sql/sql';
import { explorerApi, showToast, type ConnectionProfile, type ExplorerApi } from '../deps';
import { writeClipboardText } from '../state/clipboardText';

export interface TableMenuState {
  x: number;
  y: number;
  conn: ConnectionProfile;
  db: string;
  table: string;
}

type T3 = (c: ConnectionProfile, db: string, t: string) => void;

interface Props {
  state: TableMenuState | null;
  onClose: () => void;
  onOpenTableData: T3;
  onOpenTableDesigner: T3;
  onRenameTable: T3;
  onDuplicateTable: (c: ConnectionProfile, db: string, t: string, withData: boolean) => void;
  onCopyTable: (t: string, db: string, c: ConnectionProfile) => void;
  onPasteTable: (db: string, c: ConnectionProfile) => void;
  onMaintain: (c: ConnectionProfile, db: string, t: string, a: MaintenanceAction) => void;
  onEmptyTable: T3;
  onTruncateTable: T3;
  onDeleteTable: T3;
  onCopyTableName?: (t: string) => void;
  onOpenDataTransfer?: (mode: 'export') => void;
  onDumpSqlTable: (c: ConnectionProfile, db: string, t: string, withData: boolean) => void;
  onGenerateMockData?: T3;
  onOpenQueryWithSql?: (c: ConnectionProfile, db: string, sql: string) => void;
  api?: ExplorerApi;
}

/** Fetches a table's CREATE text and puts it on the clipboard. */
export async function copyCreateTable(
  api: ExplorerApi,
  conn: ConnectionProfile,
  db: string,
  table: string,
): Promise<void> {
  showToast(`Fetching DDL for ${table}...`, 'info');
  try {
    const res = await api.executeQuery(conn, db, sqlShowCreateTable(table));
    const row = (res?.rows?.[0] ?? res?.results?.[0]?.rows?.[0]) as Record<string, unknown> | undefined;
    if (res && res.success === true && row) {
      const text = row['Create Table'] ?? row['Create View'];
      await writeClipboardText(typeof text === 'string' ? text : JSON.stringify(row));
      showToast(`DDL copied for \`${table}\``, 'success');
    } else {
      showToast((res && res.error) || 'Failed to fetch DDL', 'error');
    }
  } catch (e) {
    showToast(`DDL error: ${e instanceof Error ? e.message : String(e)}`, 'error');
  }
}

export function TableContextMenu(p: Props) {
  if (!p.state) return null;
  const { conn, db, table } = p.state;
  const api = p.api ?? explorerApi;
  return (
    <MenuFrame
      testId="table-menu"
      x={p.state.x}
      y={p.state.y}
      width={220}
      height={420}
      minWidth={200}
      onClose={p.onClose}
      entries={[
        { label: 'Open Table', bold: true, onSelect: () => p.onOpenTableData(conn, db, table) },
        { label: 'Design Table', onSelect: () => p.onOpenTableDesigner(conn, db, table) },
        {
          kind: 'sub',
          key: 'generateSql',
          label: 'Generate SQL',
          icon: <FileCode size={12} />,
          items: GENERATE_ITEMS.map((g) => ({
            label: g.label,
            onSelect: () => {
              const sql = sqlGenerate(g.kind, db, table);
              if (p.onOpenQueryWithSql) p.onOpenQueryWithSql(conn, db, sql);
              else void writeClipboardText(sql).then(() => showToast(g.toast, 'success'));
            },
          })),
        },
        { label: 'Copy CREATE TABLE (DDL)', onSelect: () => void copyCreateTable(api, conn, db, table) },
        p.onGenerateMockData && {
          label: '🎲 Generate Mock Data...',
          color: '#0969da',
          onSelect: () => p.onGenerateMockData!(conn, db, table),
        },
        { label: 'Rename Table...', onSelect: () => p.onRenameTable(conn, db, table) },
        { label: 'Copy Table', onSelect: () => p.onCopyTable(table, db, conn) },
        { label: 'Paste Table...', onSelect: () => p.onPasteTable(db, conn) },
        {
          kind: 'sub',
          key: 'duplicate',
          label: 'Duplicate Table',
          items: [
            { label: 'Structure Only...', onSelect: () => p.onDuplicateTable(conn, db, table, false) },
            { label: 'Structure and Data...', onSelect: () => p.onDuplicateTable(conn, db, table, true) },
          ],
        },
        {
          kind: 'sub',
          key: 'dump',
          label: 'Dump SQL File',
          items: [
            { label: 'Structure and Data...', onSelect: () => p.onDumpSqlTable(conn, db, table, true) },
            { label: 'Structure Only...', onSelect: () => p.onDumpSqlTable(conn, db, table, false) },
          ],
        },
        {
          kind: 'sub',
          key: 'maintain',
          label: 'Maintain',
          items: MAINTENANCE_ACTIONS.map((a) => ({
            label: `${actionLabel(a)} Table`,
            onSelect: () => p.onMaintain(conn, db, table, a),
          })),
        },
        { kind: 'separator' },
        { label: 'Empty Table', danger: true, onSelect: () => p.onEmptyTable(conn, db, table) },
        { label: 'Truncate Table', danger: true, onSelect: () => p.onTruncateTable(conn, db, table) },
        { label: 'Delete Table (Drop)', danger: true, bold: true, onSelect: () => p.onDeleteTable(conn, db, table) },
        { kind: 'separator' },
        {
          label: 'Copy Table Name',
          onSelect: () => {
            if (p.onCopyTableName) p.onCopyTableName(table);
            else void writeClipboardText(table).then(() => showToast(`Table name "${table}" copied`, 'success'));
          },
        },
        { label: 'Export Table Data...', onSelect: () => p.onOpenDataTransfer?.('export') },
      ]}
    />
  );
}
