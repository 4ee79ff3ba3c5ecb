// What the Objects view is given; its menu and dialogs read the same shapes.
import type { ConnectionProfile, ExplorerApi } from '../deps';
import type { TableSummary } from '../state/records';
import type { ExternalDialogs } from '../dialogs/SidebarDialogs';

export interface ObjectsViewProps {
  connection?: ConnectionProfile | null;
  database?: string;
  tables?: TableSummary[];
  /** The database's list has not arrived yet. */
  loading?: boolean;
  selectedTableName?: string | null;
  onSelectTable?: (t: string) => void;
  onOpenTableData?: (t: string) => void;
  onOpenTableDesigner?: (t: string) => void;
  onNewTable?: () => void;
  onRefresh?: () => void;
  onOpenDataTransfer?: (mode: 'import' | 'export') => void;
  isActive?: boolean;
  api?: ExplorerApi;
  DumpSqlDialog?: ExternalDialogs['DumpSqlDialog'];
}
