// The REST mode's sidebar: active environment, collections, history, environments, cURL buttons.
import { Check, ChevronDown, ChevronRight, Copy, Folder, MoreHorizontal, Pencil, Plus, Trash2 } from 'lucide-react';
import { IconButton } from './deps';
import { clearHistory } from './storage';
import type { ApiCollectionsModel, SidebarTab } from './useApiCollections';
import type { ApiRunner } from './useApiRunner';
import type { ContextMenuState } from './ApiContextMenu';

type OpenMenu = (e: React.MouseEvent, menu: Omit<ContextMenuState, 'x' | 'y'>) => void;
import { methodStyle } from './RequestEditor';

export function ApiSidebar({ m, runner, openMenu }: { m: ApiCollectionsModel; runner: ApiRunner; openMenu: OpenMenu }) {
  const tabs: SidebarTab[] = ['collections', 'history', 'environments'];
  return (
    <aside
      className="flex w-[280px] min-w-[240px] flex-col border-r border-[var(--border)] text-xs"
      data-testid="api-sidebar"
    >
      <div className="flex items-center gap-2 border-b border-[var(--border)] p-2">
        <span className="rounded bg-orange-700 px-1 text-white">REST</span>
        <strong>API Client</strong>
        <select
          title="Active Environment"
          aria-label="Active Environment"
          className="ml-auto max-w-[120px] rounded border border-[var(--border)] bg-transparent"
          value={m.environments.activeEnvId}
          onChange={(e) => m.environments.handleSetActiveEnvironment(e.target.value, true)}
        >
          <option value="">No Environment</option>
          {m.environments.environments.map((e) => (
            <option key={e.id} value={e.id}>
              {e.name}
            </option>
          ))}
        </select>
      </div>
      <div className="flex border-b border-[var(--border)]" role="tablist">
        {tabs.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={m.view.sidebarTab === t}
            className={`flex-1 py-1 capitalize ${m.view.sidebarTab === t ? 'border-b-2 border-orange-600 font-semibold' : ''}`}
            onClick={() => m.view.setSidebarTab(t)}
          >
            {t}
          </button>
        ))}
      </div>
      <div className="flex items-center gap-1 p-2">
        <input
          className="min-w-0 flex-1 rounded border border-[var(--border)] bg-transparent px-1"
          placeholder={`Search ${m.view.sidebarTab}...`}
          aria-label="Search"
          value={m.view.searchQuery}
          onChange={(e) => m.view.setSearchQuery(e.target.value)}
        />
        {m.view.sidebarTab === 'collections' && (
          <>
            <IconButton title="New Collection" onClick={m.collectionDialog.handleOpenCreateCollection}>
              <Folder size={13} />
            </IconButton>
            <IconButton title="New Request" onClick={() => m.requestDialog.handleOpenCreateRequest()}>
              <Plus size={13} />
            </IconButton>
          </>
        )}
      </div>
      <div
        className="min-h-0 flex-1 overflow-auto px-2"
        onContextMenu={(e) => {
          if (m.view.sidebarTab === 'collections') openMenu(e, { type: 'empty' });
          else if (m.view.sidebarTab === 'environments') openMenu(e, { type: 'env_empty' });
        }}
      >
        {m.view.sidebarTab === 'collections' && <CollectionsList m={m} openMenu={openMenu} />}
        {m.view.sidebarTab === 'history' && <HistoryList m={m} runner={runner} />}
        {m.view.sidebarTab === 'environments' && <EnvironmentsList m={m} openMenu={openMenu} />}
      </div>
      <div className="flex gap-1 border-t border-[var(--border)] p-2">
        <button
          type="button"
          className="flex-1 rounded border border-[var(--border)] py-1"
          onClick={() => runner.curl.setIsCurlModalOpen(true)}
        >
          Import cURL
        </button>
        <button
          type="button"
          className="rounded border border-[var(--border)] px-2"
          title="Copy as cURL"
          onClick={runner.curl.handleCopyCurl}
        >
          {runner.curl.copied ? <Check size={13} /> : <Copy size={13} />}
        </button>
      </div>
    </aside>
  );
}

function CollectionsList({ m, openMenu }: { m: ApiCollectionsModel; openMenu: OpenMenu }) {
  if (m.view.filteredCollections.length === 0)
    return (
      <div className="text-[var(--text-muted)]">
        No collections found. Right-click or click [+] above to create one.
      </div>
    );
  return (
    <ul data-testid="api-collections">
      {m.view.filteredCollections.map((c) => {
        const collapsed = m.view.collapsedCols[c.id];
        return (
          <li key={c.id} data-testid="api-collection">
            <div
              className="group flex cursor-pointer items-center gap-1 py-0.5"
              onClick={() => m.view.setCollapsedCols((s) => ({ ...s, [c.id]: !s[c.id] }))}
              onContextMenu={(e) => openMenu(e, { type: 'collection', colId: c.id })}
            >
              {collapsed ? <ChevronRight size={12} /> : <ChevronDown size={12} />}
              <Folder size={12} />
              <span className="truncate font-semibold">{c.name}</span>
              <span className="text-[var(--text-muted)]">({c.requests.length})</span>
              <span className="ml-auto flex" onClick={(e) => e.stopPropagation()}>
                <IconButton
                  title="Add new request to this collection"
                  onClick={() => m.requestDialog.handleOpenCreateRequest(c.id)}
                >
                  <Plus size={11} />
                </IconButton>
                <IconButton title="Edit collection" onClick={() => m.collectionDialog.handleOpenEditCollection(c.id)}>
                  <Pencil size={11} />
                </IconButton>
                <IconButton
                  title="Duplicate collection"
                  onClick={() => m.collectionDialog.handleDuplicateCollection(c.id)}
                >
                  <Copy size={11} />
                </IconButton>
                <IconButton title="Delete collection" onClick={() => m.collectionDialog.handleDeleteCollection(c.id)}>
                  <Trash2 size={11} />
                </IconButton>
                <IconButton
                  title="More options (Right-click)"
                  onClick={(e) => openMenu(e, { type: 'collection', colId: c.id })}
                >
                  <MoreHorizontal size={11} />
                </IconButton>
              </span>
            </div>
            {!collapsed && (
              <ul className="ml-4">
                {c.requests.map((r) => {
                  const linked = m.store.activeLoadedReq?.colId === c.id && m.store.activeLoadedReq?.reqId === r.id;
                  return (
                    <li
                      key={r.id}
                      data-testid="api-saved-request"
                      className={`flex cursor-pointer items-center gap-1 py-0.5 pl-1 ${linked ? 'border-l-2 bg-violet-500/10' : ''}`}
                      style={linked ? { borderColor: '#8b5cf6' } : undefined}
                      onClick={() => m.store.loadRequest(r, c.id)}
                      onContextMenu={(e) => openMenu(e, { type: 'request', colId: c.id, reqId: r.id })}
                    >
                      <span className="rounded px-1 text-[10px] font-bold" style={methodStyle(r.method)}>
                        {r.method}
                      </span>
                      <span className="truncate">{r.name}</span>
                      <span className="ml-auto flex" onClick={(e) => e.stopPropagation()}>
                        <IconButton
                          title="Edit request details"
                          onClick={() => m.requestDialog.handleOpenEditRequest(c.id, r.id)}
                        >
                          <Pencil size={11} />
                        </IconButton>
                        <IconButton
                          title="Duplicate request"
                          onClick={() => m.requestDialog.handleDuplicateRequest(c.id, r.id)}
                        >
                          <Copy size={11} />
                        </IconButton>
                        <IconButton
                          title="Delete request"
                          onClick={() => m.requestDialog.handleDeleteRequest(c.id, r.id)}
                        >
                          <Trash2 size={11} />
                        </IconButton>
                        <IconButton
                          title="More options (Right-click)"
                          onClick={(e) => openMenu(e, { type: 'request', colId: c.id, reqId: r.id })}
                        >
                          <MoreHorizontal size={11} />
                        </IconButton>
                      </span>
                    </li>
                  );
                })}
              </ul>
            )}
          </li>
        );
      })}
    </ul>
  );
}

function HistoryList({ m, runner }: { m: ApiCollectionsModel; runner: ApiRunner }) {
  return (
    <div>
      {m.store.history.length > 0 && (
        <button
          type="button"
          className="mb-1 text-red-600"
          onClick={() => {
            if (!window.confirm('Clear API execution history?')) return;
            clearHistory();
            m.store.setHistory([]);
          }}
        >
          Clear History
        </button>
      )}
      {m.view.filteredHistory.length === 0 ? (
        <div className="text-[var(--text-muted)]">No execution history</div>
      ) : (
        <ul data-testid="api-history">
          {m.view.filteredHistory.map((h) => {
            const status = h.response?.status;
            return (
              <li
                key={h.id}
                data-testid="api-history-entry"
                className="cursor-pointer py-0.5"
                onClick={() => {
                  m.store.loadRequest(h.request);
                  runner.setResponse(h.response);
                }}
              >
                <div className="flex items-center gap-1">
                  <span className="rounded px-1 text-[10px] font-bold" style={methodStyle(h.request.method)}>
                    {h.request.method}
                  </span>
                  <span
                    style={{ color: status ? (status >= 200 && status <= 299 ? '#10b981' : '#ef4444') : '#94a3b8' }}
                  >
                    {status || 'ERR'}
                  </span>
                  <span className="text-[var(--text-muted)]">{h.response?.timeMs ?? 0} ms</span>
                </div>
                <div className="truncate font-mono">{h.request.url}</div>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

function EnvironmentsList({ m, openMenu }: { m: ApiCollectionsModel; openMenu: OpenMenu }) {
  return (
    <div>
      <div className="mb-1 flex items-center">
        <strong>Environments</strong>
        <button
          type="button"
          className="ml-auto text-blue-600"
          onClick={m.environments.editor.handleOpenCreateEnvironment}
        >
          + New
        </button>
      </div>
      {m.environments.environments.length === 0 && (
        <div className="text-[var(--text-muted)]">No environments yet. Click "+ New" to add variables.</div>
      )}
      {m.environments.environments.map((e) => {
        const active = e.id === m.environments.activeEnvId;
        return (
          <div
            key={e.id}
            data-testid="api-environment"
            onContextMenu={(ev) => openMenu(ev, { type: 'environment', envId: e.id })}
            className={`mb-1 rounded border p-1 ${active ? 'border-orange-500 bg-orange-500/10' : 'border-[var(--border)]'}`}
          >
            <div className="flex items-center gap-1">
              <button
                type="button"
                className="flex items-center gap-1"
                onClick={() => m.environments.handleSetActiveEnvironment(active ? '' : e.id)}
              >
                <span
                  className={`inline-block h-2 w-2 rounded-full ${active ? 'bg-orange-500' : 'border border-gray-400'}`}
                />
                {e.name}
              </button>
              <span className="ml-auto flex">
                <IconButton
                  title="Edit environment"
                  onClick={() => m.environments.editor.handleOpenEditEnvironment(e.id)}
                >
                  <Pencil size={11} />
                </IconButton>
                <IconButton
                  title="Duplicate environment"
                  onClick={() => m.environments.handleDuplicateEnvironment(e.id)}
                >
                  <Copy size={11} />
                </IconButton>
                <IconButton title="Delete environment" onClick={() => m.environments.handleDeleteEnvironment(e.id)}>
                  <Trash2 size={11} />
                </IconButton>
              </span>
            </div>
            {e.variables.length === 0 ? (
              <div className="text-[var(--text-muted)]">No variables</div>
            ) : (
              e.variables.slice(0, 3).map((v) => (
                <div key={v.id} className="truncate font-mono">
                  {`{{${v.key}}}:`} {v.value}
                </div>
              ))
            )}
          </div>
        );
      })}
    </div>
  );
}
