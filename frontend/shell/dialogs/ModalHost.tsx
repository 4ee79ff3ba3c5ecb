// Mounts every application-level dialog and overlay, in stacking order. Dialogs come from the registry in
// ./dialogRegistry.tsx and mount at their first opening (DialogSlot); one without an entry shows a plain "not built
// yet" notice while it is open.
import type { ReactNode } from 'react';
import { type ConnectionProfile, NotBuiltNotice, UiServiceHost } from '../deps';
import type { PaletteTable } from '../palette/paletteEntries';
import { dialogs as defaultDialogs, type DialogComponent, type DialogName } from './dialogRegistry';
import { AboutDialog } from '../AboutDialog';
import { WelcomeGuide } from '../WelcomeGuide';
import { CommandPalette } from '../palette/CommandPalette';
import type { WorkspaceTab } from '../tabs/tabModel';
import { existingGroups, type DialogState } from './useDialogState';
import { DialogSlot } from './DialogSlot';

const DIALOG_LABELS: Partial<Record<DialogName, string>> = {
  ConnectionDialog: 'Connection dialog',
  SshServerDialog: 'SSH server dialog',
  ConnectionBackupDialog: 'Connection backup',
  NavicatMigrationDialog: 'Navicat migration',
  DataTransferWizard: 'Data transfer wizard',
  MockDataDialog: 'Mock data generator',
  SchemaDiffDialog: 'Schema diff & sync',
  ScheduledBackupDialog: 'Scheduled backup',
  AuditLogDialog: 'Action audit log',
  SpotlightSqlRunner: 'Spotlight SQL runner',
  DataDiffDialog: 'Table data diff',
  ProfileSecurityDialog: 'Profile & security PIN',
};

export function NotBuiltDialog({ name, onClose }: { name: DialogName; onClose: () => void }) {
  return <NotBuiltNotice label={DIALOG_LABELS[name] ?? name} onClose={onClose} />;
}

export interface ModalHostProps {
  d: DialogState;
  theme: string;
  setTheme: (t: string | ((old: string) => string)) => void;
  privacyMode: boolean;
  togglePrivacyMode: () => void;
  welcomeGuideOpen: boolean;
  handleCloseWelcomeGuide: () => void;
  connections: ConnectionProfile[];
  setConnections: (list: ConnectionProfile[]) => void;
  activeConnection: ConnectionProfile | null | undefined;
  setActiveConnection: (c: ConnectionProfile | null) => void;
  activeDatabase: string;
  selectedTableName: string;
  schemaObjects: { tables?: PaletteTable[] } | null;
  activeTab: WorkspaceTab | undefined;
  connToDelete: { id: string; name: string } | null;
  deletingConn: boolean;
  setConnToDelete: (v: null) => void;
  handleConfirmDeleteConnection: () => void;
  handleDeleteConnection: (idOrName: string) => void;
  onSaveConnection: (profile: ConnectionProfile) => Promise<boolean>;
  fetchSchemaObjects: () => void;
  handleCheckUpdates: () => void;
  handleNewQueryTab: (database?: unknown, sql?: unknown, connection?: unknown) => void;
  handleOpenTableData: (name: string) => void;
  handleOpenServerMonitor: () => void;
  handleOpenAdvisor: () => void;
  handleOpenTerminal: () => void;
  registry?: Partial<Record<DialogName, DialogComponent>>;
}

export function ModalHost(p: ModalHostProps) {
  const { d } = p;
  const registry = p.registry ?? defaultDialogs;
  const groups = existingGroups(p.connections);
  const tables = p.schemaObjects?.tables ?? [];

  /** A registered dialog mounts once opened (it shows itself from isOpen); a missing one shows the notice while open. */
  const slot = (name: DialogName, open: boolean, onClose: () => void, props: Record<string, unknown>): ReactNode => {
    const Dialog = registry[name];
    if (!Dialog) return open ? <NotBuiltDialog key={name} name={name} onClose={onClose} /> : null;
    return <DialogSlot key={name} Dialog={Dialog} isOpen={open} onClose={onClose} props={props} />;
  };

  const { connection, transfer, targets, flags, setFlag } = d;

  return (
    <>
      {slot('ConnectionDialog', connection.connectionOpen, connection.closeConnection, {
        connection: connection.editingConnection,
        existingGroups: groups,
        defaultGroup: connection.defaultGroup,
        onSave: async (profile: ConnectionProfile) => {
          if (await p.onSaveConnection(profile)) connection.closeConnection();
        },
        onDelete: p.handleDeleteConnection,
      })}
      {slot('SshServerDialog', connection.sshServerOpen, connection.closeSshServer, {
        server: connection.editingSshServer,
        existingGroups: groups,
        defaultGroup: connection.defaultGroup,
        onSave: async (profile: ConnectionProfile) => {
          try {
            await p.onSaveConnection(profile);
          } finally {
            connection.closeSshServer();
          }
        },
      })}
      {slot('ConnectionBackupDialog', flags.backup, () => setFlag('backup', false), {
        connections: p.connections,
        onConnectionsUpdated: (list: ConnectionProfile[]) => {
          p.setConnections(list);
          if (list.length && !p.activeConnection) p.setActiveConnection(list[0]);
        },
      })}
      {slot('NavicatMigrationDialog', flags.migrate, () => setFlag('migrate', false), {
        onImportSuccess: (list: ConnectionProfile[]) => {
          p.setConnections(list);
          if (list.length) p.setActiveConnection(list[list.length - 1]);
        },
      })}
      {slot('DataTransferWizard', transfer.open, transfer.close, {
        initialMode: transfer.mode,
        connection: p.activeTab?.connection ?? p.activeConnection,
        database: p.activeTab?.database ?? p.activeDatabase,
        table: p.activeTab?.tableName ?? '',
        tables,
        data: transfer.rows,
        columns: transfer.columns,
        onImportSuccess: p.fetchSchemaObjects,
      })}
      {targets.mockData &&
        slot('MockDataDialog', true, () => targets.setMockData(null), {
          connection: targets.mockData.conn,
          database: targets.mockData.db,
          table: targets.mockData.table,
          theme: p.theme,
          onDataInserted: p.fetchSchemaObjects,
        })}
      {targets.schemaDiff &&
        slot('SchemaDiffDialog', targets.schemaDiff.isOpen, () => targets.setSchemaDiff(null), {
          connections: p.connections,
          activeConnection: targets.schemaDiff.sourceConn ?? p.activeConnection,
          activeDatabase: targets.schemaDiff.sourceDb ?? p.activeDatabase,
          theme: p.theme,
          onSyncCompleted: p.fetchSchemaObjects,
        })}
      {slot('ScheduledBackupDialog', flags.scheduledBackup, () => setFlag('scheduledBackup', false), {
        connections: p.connections,
        activeConnection: p.activeConnection,
        activeDatabase: p.activeDatabase,
        theme: p.theme,
      })}
      {slot('AuditLogDialog', flags.auditLog, () => setFlag('auditLog', false), { theme: p.theme })}
      <AboutDialog isOpen={flags.about} onClose={() => setFlag('about', false)} onCheckUpdates={p.handleCheckUpdates} />
      <WelcomeGuide isOpen={p.welcomeGuideOpen} onClose={p.handleCloseWelcomeGuide} />
      {p.connToDelete &&
        registry.DeleteConfirmDialog &&
        slot('DeleteConfirmDialog', true, () => p.setConnToDelete(null), {
          title: 'Delete Connection',
          itemName: p.connToDelete.name ?? '',
          itemType: 'connection profile',
          confirmLabel: 'Delete',
          isLoading: p.deletingConn,
          onConfirm: p.handleConfirmDeleteConnection,
        })}
      <CommandPalette
        isOpen={flags.commandPalette}
        onClose={() => setFlag('commandPalette', false)}
        tables={tables}
        connections={p.connections}
        activeConnection={p.activeConnection}
        activeDatabase={p.activeDatabase}
        savedQueries={[]}
        privacyMode={p.privacyMode}
        theme={p.theme}
        onSelectTable={(name) => p.handleOpenTableData(name)}
        onSelectConnection={(c) => p.setActiveConnection(c)}
        onNewQueryTab={() => p.handleNewQueryTab()}
        onTogglePrivacyMode={p.togglePrivacyMode}
        onToggleTheme={() => p.setTheme((t) => (t === 'dark' ? 'light' : 'dark'))}
        onOpenServerMonitor={() => p.handleOpenServerMonitor()}
        onOpenAdvisor={() => p.handleOpenAdvisor()}
        onOpenTerminal={() => p.handleOpenTerminal()}
        onOpenDataDiff={() => setFlag('dataDiff', true)}
        onOpenSpotlightSql={() => setFlag('spotlightSql', true)}
      />
      {slot('SpotlightSqlRunner', flags.spotlightSql, () => setFlag('spotlightSql', false), {
        connection: p.activeConnection,
        database: p.activeDatabase,
        theme: p.theme,
        onOpenInFullEditor: (sql: string) => {
          setFlag('spotlightSql', false);
          p.handleNewQueryTab(p.activeDatabase, sql);
        },
      })}
      {slot('DataDiffDialog', flags.dataDiff, () => setFlag('dataDiff', false), {
        connections: p.connections,
        activeConnection: p.activeConnection,
        activeDatabase: p.activeDatabase,
        activeTable: p.selectedTableName || undefined,
        theme: p.theme,
        // The statements are for the compared target: the tab opens on its connection and database.
        onOpenSyncSql: (sql: string, target?: { connection?: ConnectionProfile; database?: string }) => {
          setFlag('dataDiff', false);
          p.handleNewQueryTab(target?.database ?? p.activeDatabase, sql, target?.connection);
        },
      })}
      <UiServiceHost />
    </>
  );
}
