// What the workspace hands the sidebar: its connections and active names, the callbacks that open a
// screen for a node, and the dialogs other areas plug in.
import type { ComponentType } from 'react';
import type { ConnectionProfile, ExplorerApi, PendingDeletion } from '../deps';
import type { SchemaObjects } from '../state/records';
import type { SavedQueriesFolderProps } from '../tree/DatabaseTreeNode';
import type { ExternalDialogs } from '../dialogs/SidebarDialogs';

type P = ConnectionProfile;

export interface ExplorerSidebarProps {
  connections: P[];
  /** Why the saved connections could not be read (shown where they are listed); null or absent when they were. */
  listProblem?: string | null;
  activeConnection: P | null | undefined;
  activeDatabase: string | null | undefined;
  schemaObjects?: SchemaObjects | null;
  loading?: boolean;
  onSelectConnection: (c: P) => void;
  onSelectDatabase: (db: string) => void;
  onSelectTable: (t: string) => void;
  onOpenTableData?: (t: string, db: string) => void;
  onOpenTableDesigner?: (t: string, db: string | boolean) => void;
  onOpenNewTableDesigner?: () => void;
  onOpenViewData?: (v: string, db: string) => void;
  onOpenViewDesigner?: (v: string, db: string) => void;
  onOpenRoutineDesigner?: (name: string, kind: 'FUNCTION' | 'PROCEDURE', db: string) => void;
  onNewQuery?: (db: string, sql?: string) => void;
  onOpenSavedQuery?: (q: unknown, c: P) => void;
  onRefresh?: () => void;
  onNewConnection?: () => void;
  onOpenNewConnection?: () => void;
  onOpenNewConnectionInGroup?: (group: string) => void;
  onOpenNewSshServer?: () => void;
  onSaveConnection?: (c: P) => Promise<unknown> | unknown;
  onEditConnection?: (c: P) => void;
  onDeleteConnection?: (id: string) => void;
  /** A confirmed deletion without its own confirmation (deleting a whole group). */
  onDeleteConnectionNow?: (pending: PendingDeletion) => Promise<unknown> | unknown;
  onOpenBackupModal?: () => void;
  onOpenServerMonitor?: (c: P) => void;
  onOpenAdvisor?: (c: P) => void;
  onOpenTerminal?: (c: P) => void;
  onOpenSftp?: (c: P) => void;
  onOpenSplit?: (c: P) => void;
  onOpenErd?: (c: P, db: string) => void;
  onOpenSchemaDiff?: (c: P, db: string) => void;
  onGenerateMockData?: (c: P, db: string, t: string) => void;
  onOpenDataTransfer?: (mode: 'export' | 'import') => void;
  /** Request object override (tests). */
  api?: ExplorerApi;
  /** Dialogs and folders owned by other areas, plugged in as they land. */
  externalDialogs?: ExternalDialogs;
  SavedQueriesFolder?: ComponentType<SavedQueriesFolderProps>;
  loadDocumenter?: () => Promise<Record<string, unknown>>;
}
