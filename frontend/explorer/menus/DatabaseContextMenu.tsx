import { MenuFrame } from './MenuFrame';
import { actionLabel, MAINTENANCE_ACTIONS, type MaintenanceAction } from '../sql/sql';
import type { ConnectionProfile } from '../deps';

export interface DbMenuState {
  x: number;
  y: number;
  conn: ConnectionProfile;
  db: string;
}

interface Props {
  state: DbMenuState | null;
  onClose: () => void;
  isOpen: boolean;
  onToggleDb: (c: ConnectionProfile, db: string) => void;
  onNewTable: (c: ConnectionProfile, db: string) => void;
  onNewQuery?: (c: ConnectionProfile, db: string) => void;
  onOpenExecuteSql: (c: ConnectionProfile, db: string) => void;
  onDumpSql: (c: ConnectionProfile, db: string, withData: boolean) => void;
  onEditDb: (c: ConnectionProfile, db: string) => void;
  onDropDb: (c: ConnectionProfile, db: string) => void;
  onRefreshDb: (c: ConnectionProfile, db: string) => void;
  onPasteTable: (db: string, c: ConnectionProfile) => void;
  onOpenErd?: (c: ConnectionProfile, db: string) => void;
  onOpenSchemaDiff?: (c: ConnectionProfile, db: string) => void;
  onExportSchema: (c: ConnectionProfile, db: string, format: 'pdf' | 'word') => void;
  onMaintainDb: (c: ConnectionProfile, db: string, action: MaintenanceAction) => void;
}

export function DatabaseContextMenu(p: Props) {
  if (!p.state) return null;
  const { conn, db } = p.state;
  return (
    <MenuFrame
      testId="database-menu"
      x={p.state.x}
      y={p.state.y}
      width={200}
      height={320}
      minWidth={180}
      onClose={p.onClose}
      entries={[
        { label: p.isOpen ? 'Close Database' : 'Open Database', bold: true, onSelect: () => p.onToggleDb(conn, db) },
        p.onOpenErd && {
          label: '📊 Open ER Diagram...',
          bold: true,
          color: '#0969da',
          onSelect: () => p.onOpenErd!(conn, db),
        },
        p.onOpenSchemaDiff && {
          label: '🔄 Schema Diff & Sync...',
          bold: true,
          color: '#16a34a',
          onSelect: () => p.onOpenSchemaDiff!(conn, db),
        },
        { kind: 'separator' },
        { label: 'New Table...', onSelect: () => p.onNewTable(conn, db) },
        { label: 'Paste Table...', onSelect: () => p.onPasteTable(db, conn) },
        p.onNewQuery && { label: 'New Query...', onSelect: () => p.onNewQuery!(conn, db) },
        { label: 'Execute SQL File...', onSelect: () => p.onOpenExecuteSql(conn, db) },
        {
          kind: 'sub',
          key: 'dump',
          label: 'Dump SQL File',
          items: [
            { label: 'Structure and Data...', onSelect: () => p.onDumpSql(conn, db, true) },
            { label: 'Structure Only...', onSelect: () => p.onDumpSql(conn, db, false) },
          ],
        },
        {
          kind: 'sub',
          key: 'export-schema',
          label: 'Export Schema Docs',
          items: [
            { label: 'Export to PDF...', onSelect: () => p.onExportSchema(conn, db, 'pdf') },
            { label: 'Export to Word...', onSelect: () => p.onExportSchema(conn, db, 'word') },
          ],
        },
        {
          kind: 'sub',
          key: 'maintain-db',
          label: 'Maintain Database',
          items: MAINTENANCE_ACTIONS.map((a) => ({
            label: `${actionLabel(a)} Database`,
            onSelect: () => p.onMaintainDb(conn, db, a),
          })),
        },
        { kind: 'separator' },
        { label: 'Edit Database...', onSelect: () => p.onEditDb(conn, db) },
        { label: 'Drop Database', danger: true, onSelect: () => p.onDropDb(conn, db) },
        { kind: 'separator' },
        { label: 'Refresh', onSelect: () => p.onRefreshDb(conn, db) },
      ]}
    />
  );
}
