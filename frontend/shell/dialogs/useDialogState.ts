// Open flags and hand-over values of the application's dialogs; they live as long as the root component.
import { useCallback, useState, type SetStateAction } from 'react';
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

/** The dialogs and panels that are only shown or hidden; they take nothing when they open. */
export type DialogFlag =
  | 'backup'
  | 'migrate'
  | 'about'
  | 'scheduledBackup'
  | 'auditLog'
  | 'commandPalette'
  | 'spotlightSql'
  | 'dataDiff'
  | 'inspector';

export type DialogFlags = Readonly<Record<DialogFlag, boolean>>;

const INITIAL_FLAGS: DialogFlags = {
  backup: false,
  migrate: false,
  about: false,
  scheduledBackup: false,
  auditLog: false,
  commandPalette: false,
  spotlightSql: false,
  dataDiff: false,
  // The DDL inspector starts shown.
  inspector: true,
};

/** One flag per plain dialog; `setFlag` takes a value or an updater, as a state setter does. */
export function useDialogFlags() {
  const [flags, setFlags] = useState<DialogFlags>(INITIAL_FLAGS);
  const setFlag = useCallback((name: DialogFlag, value: SetStateAction<boolean>) => {
    setFlags((old) => {
      const next = typeof value === 'function' ? value(old[name]) : value;
      return next === old[name] ? old : { ...old, [name]: next };
    });
  }, []);
  return { flags, setFlag };
}

/** The connection and SSH server dialogs: which is open, the profile being edited, the group a new one joins. */
export function useConnectionDialogs() {
  const [connectionOpen, setConnectionOpen] = useState(false);
  const [editingConnection, setEditingConnection] = useState<ConnectionProfile | null>(null);
  const [sshServerOpen, setSshServerOpen] = useState(false);
  const [editingSshServer, setEditingSshServer] = useState<ConnectionProfile | null>(null);
  const [defaultGroup, setDefaultGroup] = useState<string | undefined>(undefined);

  const openNewConnection = useCallback((group?: unknown) => {
    setDefaultGroup(typeof group === 'string' ? group : undefined);
    setEditingConnection(null);
    setConnectionOpen(true);
  }, []);
  const openNewSshServer = useCallback(() => {
    setDefaultGroup(undefined);
    setEditingSshServer(null);
    setSshServerOpen(true);
  }, []);
  /** Opens the profile in the dialog of its kind. */
  const edit = useCallback((profile: ConnectionProfile, isSshServer: boolean) => {
    if (isSshServer) {
      setEditingSshServer(profile);
      setSshServerOpen(true);
    } else {
      setEditingConnection(profile);
      setConnectionOpen(true);
    }
  }, []);
  const closeConnection = useCallback(() => {
    setConnectionOpen(false);
    setDefaultGroup(undefined);
  }, []);
  const closeSshServer = useCallback(() => {
    setSshServerOpen(false);
    setDefaultGroup(undefined);
    setEditingSshServer(null);
  }, []);

  return {
    connectionOpen,
    editingConnection,
    sshServerOpen,
    editingSshServer,
    defaultGroup,
    openNewConnection,
    openNewSshServer,
    edit,
    closeConnection,
    closeSshServer,
  };
}

/** The data transfer wizard: open, its mode, and the result rows handed over for an export (kept for later openings). */
export function useTransferDialog() {
  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState<TransferMode>('export');
  const [rows, setRows] = useState<unknown[]>([]);
  const [columns, setColumns] = useState<string[]>([]);

  const openDataTransfer = useCallback((requested?: unknown) => {
    setMode(requested === 'import' ? 'import' : 'export');
    setOpen(true);
  }, []);
  const exportRows = useCallback((list: unknown[], names: string[]) => {
    setRows(list);
    setColumns(names);
    setMode('export');
    setOpen(true);
  }, []);
  const close = useCallback(() => setOpen(false), []);

  return { open, mode, rows, columns, openDataTransfer, exportRows, close };
}

/** The dialogs that open on one table or database: mock data and schema comparison. */
export function useTargetDialogs() {
  const [mockData, setMockData] = useState<MockDataTarget | null>(null);
  const [schemaDiff, setSchemaDiff] = useState<SchemaDiffTarget | null>(null);
  return { mockData, setMockData, schemaDiff, setSchemaDiff };
}

/** Open flags and hand-over values of the application's dialogs, one part per concern. */
export function useDialogState() {
  const flags = useDialogFlags();
  const connection = useConnectionDialogs();
  const transfer = useTransferDialog();
  const targets = useTargetDialogs();
  return { ...flags, connection, transfer, targets };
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
