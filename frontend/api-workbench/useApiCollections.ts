// The REST mode's model behind the sidebar and dialogs: collections, environments, history, the
// active environment, the link between the editor and a saved request, and every operation on them.
import { useCallback, useEffect, useMemo, useState } from 'react';
import type { ApiCollection, ApiHistoryEntry, ApiRequest, Notify } from './model';
import type { WorkingRequest } from './runner';
import {
  appendRequest,
  copyOfCollection,
  filterCollections,
  filterHistory,
  findRequest,
  mergeSecrets,
  moveRequest,
  quoted,
  removeRequest,
  updateRequest,
  workingFields,
  workingWithRequest,
} from './collectionRules';
import { fillSecrets, loadCollections, loadHistory, saveCollections } from './storage';
import { useApiEnvironments } from './useApiEnvironments';

export type SidebarTab = 'collections' | 'history' | 'environments';

export interface WorkingAccess {
  working: WorkingRequest;
  setWorking: (update: (w: WorkingRequest) => WorkingRequest) => void;
}

interface ColModal {
  isOpen: boolean;
  mode: 'create' | 'edit';
  colId: string;
  name: string;
  description: string;
}
interface ReqModal {
  isOpen: boolean;
  mode: 'create' | 'edit';
  colId: string;
  reqId: string;
  name: string;
  method: string;
  url: string;
}
export interface LoadedLink {
  colId: string;
  reqId: string;
}

const closedCol: ColModal = { isOpen: false, mode: 'create', colId: '', name: '', description: '' };
const closedReq: ReqModal = { isOpen: false, mode: 'create', colId: '', reqId: '', name: '', method: 'GET', url: '' };

export function useApiCollections({ working, setWorking }: WorkingAccess, notify: Notify) {
  const environmentsModel = useApiEnvironments(notify);
  const [sidebarTab, setSidebarTab] = useState<SidebarTab>('collections');
  const [collections, setCollectionsState] = useState<ApiCollection[]>(() => loadCollections());
  const [history, setHistory] = useState<ApiHistoryEntry[]>(() => loadHistory());
  const [searchQuery, setSearchQuery] = useState('');
  const [activeLoadedReq, setActiveLoadedReq] = useState<LoadedLink | null>(null);
  const [collapsedCols, setCollapsedCols] = useState<Record<string, boolean>>({});
  const [colModal, setColModal] = useState<ColModal>(closedCol);
  const [reqModal, setReqModal] = useState<ReqModal>(closedReq);
  const [isSaveModalOpen, setIsSaveModalOpen] = useState(false);
  const [selectedColIdForSave, setSelectedColIdForSave] = useState<string>(() => loadCollections()[0]?.id ?? '');

  // Saved requests' secrets come from the host's credential store.
  useEffect(() => {
    let live = true;
    void fillSecrets(loadCollections()).then((filled) => {
      if (live)
        setCollectionsState((current) => (current.length === filled.length ? mergeSecrets(current, filled) : current));
    });
    return () => {
      live = false;
    };
  }, []);

  const setCollections = useCallback((update: (list: ApiCollection[]) => ApiCollection[]) => {
    setCollectionsState((old) => {
      const next = update(old);
      void saveCollections(next);
      return next;
    });
  }, []);

  const linkedCollection = activeLoadedReq ? collections.find((c) => c.id === activeLoadedReq.colId) : undefined;
  const linkedRequest = linkedCollection?.requests.find((r) => r.id === activeLoadedReq?.reqId);
  const activeLoadedColName = linkedCollection?.name;
  const filteredCollections = useMemo(() => filterCollections(collections, searchQuery), [collections, searchQuery]);
  const filteredHistory = useMemo(() => filterHistory(history, searchQuery), [history, searchQuery]);

  const reloadHistory = useCallback(() => setHistory(loadHistory()), []);

  const loadRequest = useCallback(
    (req: ApiRequest, colId?: string) => {
      setWorking((w) => workingWithRequest(w, req));
      const col = colId ?? req.collectionId;
      if (col) setActiveLoadedReq({ colId: col, reqId: req.id });
      notify(`Loaded: ${req.name || 'Request'}`, 'info');
    },
    [setWorking, notify],
  );

  // ---- collections
  const handleOpenCreateCollection = () => setColModal({ ...closedCol, isOpen: true });
  const handleOpenEditCollection = (colId: string) => {
    const c = collections.find((x) => x.id === colId);
    if (c) setColModal({ isOpen: true, mode: 'edit', colId, name: c.name, description: c.description ?? '' });
  };
  const handleSaveCollectionModal = () => {
    if (!colModal.name.trim()) return notify('Collection name is required', 'error');
    if (colModal.mode === 'create') {
      const col: ApiCollection = {
        id: `col_${Date.now()}`,
        name: colModal.name.trim(),
        description: colModal.description.trim(),
        requests: [],
      };
      setCollections((list) => [...list, col]);
      if (!selectedColIdForSave) setSelectedColIdForSave(col.id);
      notify(`Created collection ${quoted(col.name)}`, 'success');
    } else {
      setCollections((list) =>
        list.map((c) =>
          c.id === colModal.colId ? { ...c, name: colModal.name.trim(), description: colModal.description.trim() } : c,
        ),
      );
      notify(`Updated collection ${quoted(colModal.name)}`, 'success');
    }
    setColModal(closedCol);
  };
  const handleDeleteCollection = (colId: string) => {
    const c = collections.find((x) => x.id === colId);
    if (!c) return;
    if (!window.confirm(`Delete collection ${quoted(c.name)} and its ${c.requests.length} requests?`)) return;
    setCollections((list) => list.filter((x) => x.id !== colId));
    if (activeLoadedReq?.colId === colId) setActiveLoadedReq(null);
    notify(`Deleted collection ${quoted(c.name)}`, 'info');
  };
  const handleDuplicateCollection = (colId: string) => {
    const c = collections.find((x) => x.id === colId);
    if (!c) return;
    const copy = copyOfCollection(c, `col_${Date.now()}`);
    setCollections((list) => [...list, copy]);
    notify(`Duplicated collection ${quoted(c.name)}`, 'success');
  };

  // ---- requests
  const handleOpenCreateRequest = (colId?: string) => {
    const target = colId || selectedColIdForSave || collections[0]?.id;
    if (collections.length === 0 || !target) return handleOpenCreateCollection();
    setReqModal({
      isOpen: true,
      mode: 'create',
      colId: target,
      reqId: '',
      name: 'New Request',
      method: 'GET',
      url: 'https://',
    });
  };
  const handleOpenEditRequest = (colId: string, reqId: string) => {
    const r = findRequest(collections, colId, reqId);
    if (r) setReqModal({ isOpen: true, mode: 'edit', colId, reqId, name: r.name, method: r.method, url: r.url });
  };
  const handleSaveRequestModal = () => {
    if (!reqModal.name.trim()) return notify('Request name is required', 'error');
    if (!reqModal.colId || !collections.some((c) => c.id === reqModal.colId))
      return notify('Please select a collection', 'error');
    const name = reqModal.name.trim();
    const url = reqModal.url.trim() || 'https://';
    if (reqModal.mode === 'create') {
      const now = Date.now();
      const req: ApiRequest = {
        id: `req_${now}`,
        name,
        method: reqModal.method,
        url,
        headers: [{ id: `h_${now}`, key: 'Accept', value: 'application/json', enabled: true }],
        params: [],
        bodyType: 'none',
        body: '',
        auth: { type: 'none' },
        collectionId: reqModal.colId,
        createdAt: now,
      };
      setCollections((list) => appendRequest(list, reqModal.colId, req));
      setReqModal(closedReq);
      loadRequest(req, reqModal.colId);
      notify(`Created request ${quoted(name)}`, 'success');
      return;
    }
    const old = collections.flatMap((c) => c.requests).find((r) => r.id === reqModal.reqId);
    if (!old) return setReqModal(closedReq);
    const updated: ApiRequest = { ...old, name, method: reqModal.method, url, collectionId: reqModal.colId };
    setCollections((list) => moveRequest(list, updated, reqModal.colId));
    if (activeLoadedReq?.reqId === updated.id) {
      setWorking((w) => ({ ...w, name, method: reqModal.method, url }));
      setActiveLoadedReq({ colId: reqModal.colId, reqId: updated.id });
    }
    setReqModal(closedReq);
    notify(`Updated request ${quoted(name)}`, 'success');
  };
  const handleDeleteRequest = (colId: string, reqId: string) => {
    const r = findRequest(collections, colId, reqId);
    setCollections((list) => removeRequest(list, colId, reqId));
    if (activeLoadedReq?.reqId === reqId) setActiveLoadedReq(null);
    notify(`Deleted request ${quoted(r?.name || 'request')}`, 'info');
  };
  const handleDuplicateRequest = (colId: string, reqId: string) => {
    const r = findRequest(collections, colId, reqId);
    if (!r) return;
    const now = Date.now();
    const copy = { ...r, id: `req_${now}`, name: `${r.name} (Copy)`, createdAt: now };
    setCollections((list) => appendRequest(list, colId, copy));
    notify(`Duplicated request ${quoted(r.name)}`, 'success');
  };

  const handleSaveActiveToRequestItem = (colId: string, reqId: string) => {
    const old = findRequest(collections, colId, reqId);
    if (!old) return;
    const name = working.name.trim() || old.name;
    setCollections((list) => updateRequest(list, colId, reqId, { ...workingFields(working, colId), name }));
    setActiveLoadedReq({ colId, reqId });
    notify(`Saved changes to ${quoted(name)}!`, 'success');
  };
  const appendWorking = (colId: string): ApiRequest | null => {
    const col = collections.find((c) => c.id === colId);
    if (!col) return null;
    const now = Date.now();
    const req: ApiRequest = {
      id: `req_${now}`,
      name: working.name.trim() || 'Untitled Request',
      ...workingFields(working, colId),
      createdAt: now,
    };
    setCollections((list) => appendRequest(list, colId, req));
    setActiveLoadedReq({ colId, reqId: req.id });
    return req;
  };
  const handleSaveActiveToCollection = (colId: string) => {
    const req = appendWorking(colId);
    const col = collections.find((c) => c.id === colId);
    if (req && col) notify(`Saved ${quoted(req.name)} to ${quoted(col.name)}`, 'success');
  };
  const handleQuickSave = () => {
    if (activeLoadedReq && linkedRequest)
      return handleSaveActiveToRequestItem(activeLoadedReq.colId, activeLoadedReq.reqId);
    if (collections.length > 0 && !selectedColIdForSave) setSelectedColIdForSave(collections[0].id);
    setIsSaveModalOpen(true);
  };
  const handleSaveToCollection = () => {
    if (!selectedColIdForSave || !collections.some((c) => c.id === selectedColIdForSave))
      return notify('Please select a collection', 'error');
    appendWorking(selectedColIdForSave);
    setIsSaveModalOpen(false);
    notify('Request saved to collection!', 'success');
  };

  // One part per concern: what the sidebar shows, the stored lists and the editor's link, each dialog, saving.
  return {
    environments: environmentsModel,
    view: {
      sidebarTab,
      setSidebarTab,
      searchQuery,
      setSearchQuery,
      collapsedCols,
      setCollapsedCols,
      filteredCollections,
      filteredHistory,
    },
    store: {
      collections,
      history,
      setHistory,
      reloadHistory,
      activeLoadedReq,
      setActiveLoadedReq,
      linkedRequest,
      activeLoadedColName,
      loadRequest,
    },
    collectionDialog: {
      colModal,
      setColModal,
      handleOpenCreateCollection,
      handleOpenEditCollection,
      handleSaveCollectionModal,
      handleDeleteCollection,
      handleDuplicateCollection,
    },
    requestDialog: {
      reqModal,
      setReqModal,
      handleOpenCreateRequest,
      handleOpenEditRequest,
      handleSaveRequestModal,
      handleDeleteRequest,
      handleDuplicateRequest,
      handleSaveActiveToRequestItem,
    },
    saving: {
      isSaveModalOpen,
      setIsSaveModalOpen,
      selectedColIdForSave,
      setSelectedColIdForSave,
      handleSaveActiveToCollection,
      handleQuickSave,
      handleSaveToCollection,
    },
  };
}

export type ApiCollectionsModel = ReturnType<typeof useApiCollections>;
