// Mounts every application-level dialog and overlay, in stacking order. Dialogs come from the registry in
// ../dialogs.tsx and mount at their first opening (DialogSlot); one without an entry shows a plain "not built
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

  const closeConnection = () => {
    d.setConnectionModalOpen(false);
    d.setDefaultNewConnGroup(undefined);
  };
  const closeSsh = () => {
    d.setSshServerModalOpen(false);
    d.setDefaultNewConnGroup(undefined);
    d.setEditingSshServer(null);
  };

  return (
    <>
      {slot('ConnectionDialog', d.connectionModalOpen, closeConnection, {
        connection: d.editingConnection,
        existingGroups: groups,
        defaultGroup: d.defaultNewConnGroup,
        onSave: async (profile: ConnectionProfile) => {
          if (await p.onSaveConnection(profile)) closeConnection();
        },
        onDelete: p.handleDeleteConnection,
      })}
      {slot('SshServerDialog', d.sshServerModalOpen, closeSsh, {
        server: d.editingSshServer,
        existingGroups: groups,
        defaultGroup: d.defaultNewConnGroup,
        onSave: async (profile: ConnectionProfile) => {
          try {
            await p.onSaveConnection(profile);
          } finally {
            closeSsh();
          }
        },
      })}
      {slot('ConnectionBackupDialog', d.backupModalOpen, () => d.setBackupModalOpen(false), {
        connections: p.connections,
        onConnectionsUpdated: (list: ConnectionProfile[]) => {
          p.setConnections(list);
          if (list.length && !p.activeConnection) p.setActiveConnection(list[0]);
        },
      })}
      {slot('NavicatMigrationDialog', d.migrateModalOpen, () => d.setMigrateModalOpen(false), {
        onImportSuccess: (list: ConnectionProfile[]) => {
          p.setConnections(list);
          if (list.length) p.setActiveConnection(list[list.length - 1]);
        },
      })}
      {slot('DataTransferWizard', d.dataTransferModalOpen, () => d.setDataTransferModalOpen(false), {
        initialMode: d.dataTransferMode,
        connection: p.activeTab?.connection ?? p.activeConnection,
        database: p.activeTab?.database ?? p.activeDatabase,
        table: p.activeTab?.tableName ?? '',
        tables,
        data: d.activeResultData,
        columns: d.activeResultColumns,
        onImportSuccess: p.fetchSchemaObjects,
      })}
      {d.mockDataModal &&
        slot('MockDataDialog', true, () => d.setMockDataModal(null), {
          connection: d.mockDataModal.conn,
          database: d.mockDataModal.db,
          table: d.mockDataModal.table,
          theme: p.theme,
          onDataInserted: p.fetchSchemaObjects,
        })}
      {d.schemaDiffModal &&
        slot('SchemaDiffDialog', d.schemaDiffModal.isOpen, () => d.setSchemaDiffModal(null), {
          connections: p.connections,
          activeConnection: d.schemaDiffModal.sourceConn ?? p.activeConnection,
          activeDatabase: d.schemaDiffModal.sourceDb ?? p.activeDatabase,
          theme: p.theme,
          onSyncCompleted: p.fetchSchemaObjects,
        })}
      {slot('ScheduledBackupDialog', d.scheduledBackupModalOpen, () => d.setScheduledBackupModalOpen(false), {
        connections: p.connections,
        activeConnection: p.activeConnection,
        activeDatabase: p.activeDatabase,
        theme: p.theme,
      })}
      {slot('AuditLogDialog', d.auditLogModalOpen, () => d.setAuditLogModalOpen(false), { theme: p.theme })}
      <AboutDialog
        isOpen={d.aboutModalOpen}
        onClose={() => d.setAboutModalOpen(false)}
        onCheckUpdates={p.handleCheckUpdates}
      />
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
        isOpen={d.commandPaletteOpen}
        onClose={() => d.setCommandPaletteOpen(false)}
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
        onOpenDataDiff={() => d.setDataDiffModalOpen(true)}
        onOpenSpotlightSql={() => d.setSpotlightSqlOpen(true)}
      />
      {slot('SpotlightSqlRunner', d.spotlightSqlOpen, () => d.setSpotlightSqlOpen(false), {
        connection: p.activeConnection,
        database: p.activeDatabase,
        theme: p.theme,
        onOpenInFullEditor: (sql: string) => {
          d.setSpotlightSqlOpen(false);
          p.handleNewQueryTab(p.activeDatabase, sql);
        },
      })}
      {slot('DataDiffDialog', d.dataDiffModalOpen, () => d.setDataDiffModalOpen(false), {
        connections: p.connections,
        activeConnection: p.activeConnection,
        activeDatabase: p.activeDatabase,
        activeTable: p.selectedTableName || undefined,
        theme: p.theme,
        // The statements are for the compared target: the tab opens on its connection and database.
        onOpenSyncSql: (sql: string, target?: { connection?: ConnectionProfile; database?: string }) => {
          d.setDataDiffModalOpen(false);
          p.handleNewQueryTab(target?.database ?? p.activeDatabase, sql, target?.connection);
        },
      })}
      <UiServiceHost />
    </>
  );
}
