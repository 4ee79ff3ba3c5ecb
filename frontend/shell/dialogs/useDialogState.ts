// Open flags and hand-over values of the application's dialogs; they live as long as the root component.
import { useCallback, useState } from 'react';
import type { ConnectionProfile } from '../deps';

export type TransferMode = 'export' | 'import';

export interface MockDataTarget {
  conn: ConnectionProfile;
  db: string;
  table: string;
}

export interface SchemaDiffTarget {
  isOpen: boolean;
  sourceConn?: ConnectionProfile;
  sourceDb?: string;
}

export function useDialogState() {
  const [connectionModalOpen, setConnectionModalOpen] = useState(false);
  const [editingConnection, setEditingConnection] = useState<ConnectionProfile | null>(null);
  const [defaultNewConnGroup, setDefaultNewConnGroup] = useState<string | undefined>(undefined);
  const [sshServerModalOpen, setSshServerModalOpen] = useState(false);
  const [editingSshServer, setEditingSshServer] = useState<ConnectionProfile | null>(null);
  const [backupModalOpen, setBackupModalOpen] = useState(false);
  const [migrateModalOpen, setMigrateModalOpen] = useState(false);
  const [dataTransferModalOpen, setDataTransferModalOpen] = useState(false);
  const [dataTransferMode, setDataTransferMode] = useState<TransferMode>('export');
  const [aboutModalOpen, setAboutModalOpen] = useState(false);
  const [scheduledBackupModalOpen, setScheduledBackupModalOpen] = useState(false);
  const [auditLogModalOpen, setAuditLogModalOpen] = useState(false);
  const [commandPaletteOpen, setCommandPaletteOpen] = useState(false);
  const [spotlightSqlOpen, setSpotlightSqlOpen] = useState(false);
  const [dataDiffModalOpen, setDataDiffModalOpen] = useState(false);
  const [mockDataModal, setMockDataModal] = useState<MockDataTarget | null>(null);
  const [schemaDiffModal, setSchemaDiffModal] = useState<SchemaDiffTarget | null>(null);
  const [activeResultData, setActiveResultData] = useState<unknown[]>([]);
  const [activeResultColumns, setActiveResultColumns] = useState<string[]>([]);
  const [inspectorOpen, setInspectorOpen] = useState(true);

  const openNewConnection = useCallback((group?: unknown) => {
    setDefaultNewConnGroup(typeof group === 'string' ? group : undefined);
    setEditingConnection(null);
    setConnectionModalOpen(true);
  }, []);

  const openDataTransfer = useCallback((mode?: unknown) => {
    setDataTransferMode(mode === 'import' ? 'import' : 'export');
    setDataTransferModalOpen(true);
  }, []);

  return {
    connectionModalOpen,
    setConnectionModalOpen,
    editingConnection,
    setEditingConnection,
    defaultNewConnGroup,
    setDefaultNewConnGroup,
    sshServerModalOpen,
    setSshServerModalOpen,
    editingSshServer,
    setEditingSshServer,
    backupModalOpen,
    setBackupModalOpen,
    migrateModalOpen,
    setMigrateModalOpen,
    dataTransferModalOpen,
    setDataTransferModalOpen,
    dataTransferMode,
    setDataTransferMode,
    aboutModalOpen,
    setAboutModalOpen,
    scheduledBackupModalOpen,
    setScheduledBackupModalOpen,
    auditLogModalOpen,
    setAuditLogModalOpen,
    commandPaletteOpen,
    setCommandPaletteOpen,
    spotlightSqlOpen,
    setSpotlightSqlOpen,
    dataDiffModalOpen,
    setDataDiffModalOpen,
    mockDataModal,
    setMockDataModal,
    schemaDiffModal,
    setSchemaDiffModal,
    activeResultData,
    setActiveResultData,
    activeResultColumns,
    setActiveResultColumns,
    inspectorOpen,
    setInspectorOpen,
    openNewConnection,
    openDataTransfer,
  };
}

export type DialogState = ReturnType<typeof useDialogState>;

/** Groups of the saved connections: trimmed, blanks dropped, each once, in order of first occurrence. */
export function existingGroups(connections: ConnectionProfile[]): string[] {
  const seen: string[] = [];
  for (const c of connections) {
    const g = typeof c.group === 'string' ? c.group.trim() : '';
    if (g && !seen.includes(g)) seen.push(g);
  }
  return seen;
}
