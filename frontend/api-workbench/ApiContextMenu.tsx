// The workbench's right-click menu for collections, requests, environments, the empty areas and the
// response body.
import type { ReactNode } from 'react';
import type { ApiCollectionsModel } from './useApiCollections';
import { keyShortcuts } from './deps';

export type MenuKind = 'collection' | 'request' | 'environment' | 'empty' | 'env_empty' | 'response';
export interface ContextMenuState {
  x: number;
  y: number;
  type: MenuKind;
  colId?: string;
  reqId?: string;
  envId?: string;
  selection?: string;
}

/** Keeps the menu inside the window: at most 280 px above the bottom and 220 px left of the right edge. */
export function menuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.min(x, width - 220), top: Math.min(y, height - 280) };
}

interface Props {
  menu: ContextMenuState;
  m: ApiCollectionsModel;
  close: () => void;
  onCopySelected: (text: string) => void;
  onCopyEntire: () => void;
  onSelectAll: () => void;
}

export function ApiContextMenu({ menu, m, close, onCopySelected, onCopyEntire, onSelectAll }: Props) {
  const run = (action: () => void) => () => {
    close();
    action();
  };
  const item = (
    label: string,
    action: () => void,
    opts: { danger?: boolean; disabled?: boolean; hint?: string } = {},
  ) => (
    <button
      key={label}
      type="button"
      role="menuitem"
      aria-keyshortcuts={opts.hint && keyShortcuts(opts.hint)}
      disabled={opts.disabled}
      className={`flex w-full items-center px-3 py-1 text-left hover:bg-black/10 ${opts.danger ? 'text-red-600' : ''}`}
      style={opts.disabled ? { opacity: 0.45, pointerEvents: 'none' } : undefined}
      onClick={run(action)}
    >
      {label}
      {opts.hint && (
        <span className="ml-auto pl-4 text-[var(--text-muted)]" aria-hidden="true">
          {opts.hint}
        </span>
      )}
    </button>
  );
  const sep = (k: string) => <div key={k} className="my-1 border-t border-[var(--border)]" />;
  let heading = '';
  let items: ReactNode[] = [];

  const col = menu.colId ? m.store.collections.find((c) => c.id === menu.colId) : undefined;
  const req = col && menu.reqId ? col.requests.find((r) => r.id === menu.reqId) : undefined;
  const env = menu.envId ? m.environments.environments.find((e) => e.id === menu.envId) : undefined;

  switch (menu.type) {
    case 'collection':
      if (col) {
        heading = `Collection: ${col.name}`;
        items = [
          item('Add New Request', () => m.requestDialog.handleOpenCreateRequest(col.id)),
          item('Save Active Request Here', () => m.saving.handleSaveActiveToCollection(col.id)),
          sep('a'),
          item('Edit Collection...', () => m.collectionDialog.handleOpenEditCollection(col.id)),
          item('Duplicate Collection', () => m.collectionDialog.handleDuplicateCollection(col.id)),
          sep('b'),
          item('Delete Collection', () => m.collectionDialog.handleDeleteCollection(col.id), { danger: true }),
        ];
      }
      break;
    case 'request':
      if (col && req) {
        heading = `Request: ${req.name}`;
        items = [
          item('Open Request', () => m.store.loadRequest(req, col.id)),
          item('Overwrite with Active Request', () => m.requestDialog.handleSaveActiveToRequestItem(col.id, req.id)),
          sep('a'),
          item('Edit Request Details...', () => m.requestDialog.handleOpenEditRequest(col.id, req.id)),
          item('Duplicate Request', () => m.requestDialog.handleDuplicateRequest(col.id, req.id)),
          sep('b'),
          item('Delete Request', () => m.requestDialog.handleDeleteRequest(col.id, req.id), { danger: true }),
        ];
      }
      break;
    case 'environment':
      if (env) {
        const active = env.id === m.environments.activeEnvId;
        heading = `Environment: ${env.name}`;
        items = [
          active
            ? item('Deactivate Environment', () => m.environments.handleSetActiveEnvironment(''))
            : item('Set as Active Environment', () => m.environments.handleSetActiveEnvironment(env.id)),
          sep('a'),
          item('Edit Environment & Variables...', () => m.environments.editor.handleOpenEditEnvironment(env.id)),
          item('Duplicate Environment', () => m.environments.handleDuplicateEnvironment(env.id)),
          sep('b'),
          item('Delete Environment', () => m.environments.handleDeleteEnvironment(env.id), { danger: true }),
        ];
      }
      break;
    case 'empty':
      items = [
        item('New Collection...', m.collectionDialog.handleOpenCreateCollection),
        item('New Request...', () => m.requestDialog.handleOpenCreateRequest()),
        ...(m.store.collections.length > 0
          ? [item('Save Active Request...', () => m.saving.setIsSaveModalOpen(true))]
          : []),
      ];
      break;
    case 'env_empty':
      items = [item('New Environment...', m.environments.editor.handleOpenCreateEnvironment)];
      break;
    case 'response': {
      const selection = menu.selection || window.getSelection()?.toString() || '';
      heading = 'Response Options';
      items = [
        item('Copy Selected', () => onCopySelected(selection), { disabled: !selection, hint: '⌘C' }),
        item('Copy Entire Response', onCopyEntire),
        sep('a'),
        item('Select All', onSelectAll, { hint: '⌘A' }),
      ];
      break;
    }
  }
  const { left, top } = menuPosition(menu.x, menu.y, window.innerWidth, window.innerHeight);
  return (
    <div
      role="menu"
      data-testid="api-context-menu"
      className="fixed z-50 min-w-[200px] rounded border border-[var(--border)] bg-[var(--bg-window)] py-1 text-xs shadow-lg"
      style={{ left, top }}
      onClick={(e) => e.stopPropagation()}
    >
      {heading && <div className="px-3 pb-1 font-semibold text-[var(--text-muted)]">{heading}</div>}
      {items}
    </div>
  );
}
