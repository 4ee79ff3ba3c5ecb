// The context menu of a saved query in the tree: open, rename (through the sidebar's name prompt),
// duplicate and delete (after a confirmation), each reported by a toast.

import {
  backendApi,
  type ConnectionProfile,
  duplicateStoredQuery,
  removeSavedQuery,
  renameStoredQuery,
  SavedQueryContextMenu,
  type SavedQueryMenuState,
  type SavedQueryRecord,
  showConfirm,
  showToast,
} from '../deps';

import type { QueryContextMenuState } from '../state/useDatabaseTools';

type P = ConnectionProfile;

/** The name prompt of the sidebar, as the connection groups keep it. */
export interface NamePrompt {
  isOpen: boolean;
  title: string;
  initialValue: string;
  confirmLabel: string;
  onConfirm: (name: string) => void;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function SidebarSavedQueryMenu(props: {
  menu: QueryContextMenuState | null;
  onClose: () => void;
  onOpenSavedQuery?: (q: unknown, c: P) => void;
  setNamePrompt: (prompt: NamePrompt | null) => void;
}) {
  const { menu, setNamePrompt } = props;
  return (
    <SavedQueryContextMenu<P>
      state={
        menu
          ? ({ x: menu.x, y: menu.y, query: menu.query as SavedQueryRecord, conn: menu.conn } as SavedQueryMenuState<P>)
          : null
      }
      onClose={props.onClose}
      onOpenQuery={(q, c) => props.onOpenSavedQuery?.(q, c)}
      onRenameQuery={(q) =>
        setNamePrompt({
          isOpen: true,
          title: `Rename Query "${q.name}"`,
          initialValue: q.name,
          confirmLabel: 'Rename',
          onConfirm: (name) => {
            setNamePrompt(null);
            void renameStoredQuery(backendApi, q.id ?? '', name, q.database)
              .then(() => showToast(`Query renamed to "${name}"`, 'success'))
              .catch((e: unknown) => showToast(messageOf(e), 'error'));
          },
        })
      }
      onDuplicateQuery={(q) =>
        void duplicateStoredQuery(backendApi, q.id ?? '', undefined, q.database)
          .then((copy) => showToast(`Duplicated as "${copy.name}"`, 'success'))
          .catch((e: unknown) => showToast(messageOf(e), 'error'))
      }
      onDeleteQuery={(q) =>
        showConfirm({
          title: 'Delete Saved Query',
          confirmLabel: 'Delete Query',
          isDanger: true,
          message: `Are you sure you want to delete saved query "${q.name}"? This action cannot be undone.`,
          onConfirm: async () => {
            try {
              await removeSavedQuery(backendApi, q.id ?? '', q.database);
              showToast(`Query "${q.name}" deleted`, 'info');
            } catch (e) {
              showToast(messageOf(e), 'error');
            }
          },
        })
      }
    />
  );
}
