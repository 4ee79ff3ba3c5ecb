// The REST mode's model behind the sidebar and dialogs: collections, environments, history, the
// active environment, the link between the editor and a saved request, and every operation on them.
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  base36,
  EXAMPLE_ENV_BASE_URL,
  type ApiCollection,
  type ApiEnvironment,
  type ApiHistoryEntry,
  type ApiRequest,
  type ApiVariable,
} from './model';
import type { WorkingRequest } from './runner';
import {
  fillSecrets,
  getActiveEnvId,
  loadCollections,
  loadEnvironments,
  loadHistory,
  saveCollections,
  saveEnvironments,
  setActiveEnvId as storeActiveEnvId,
} from './storage';

export type Notify = (message: string, kind: 'success' | 'error' | 'info') => void;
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
interface EnvModal {
  isOpen: boolean;
  mode: 'create' | 'edit';
  envId: string;
  name: string;
  variables: ApiVariable[];
}
export interface LoadedLink {
  colId: string;
  reqId: string;
}

const closedCol: ColModal = { isOpen: false, mode: 'create', colId: '', name: '', description: '' };
const closedReq: ReqModal = { isOpen: false, mode: 'create', colId: '', reqId: '', name: '', method: 'GET', url: '' };
const closedEnv: EnvModal = { isOpen: false, mode: 'create', envId: '', name: '', variables: [] };

const quoted = (name: string) => `"${name}"`;

export function filterCollections(collections: ApiCollection[], query: string): ApiCollection[] {
  if (!query.trim()) return collections;
  const q = query.toLowerCase();
  const out: ApiCollection[] = [];
  for (const c of collections) {
    const requests = c.requests.filter((r) => r.name.toLowerCase().includes(q) || r.url.toLowerCase().includes(q));
    if (requests.length > 0 || c.name.toLowerCase().includes(q)) out.push({ ...c, requests });
  }
  return out;
}

export function filterHistory(history: ApiHistoryEntry[], query: string): ApiHistoryEntry[] {
  if (!query.trim()) return history;
  const q = query.toLowerCase();
  return history.filter((h) =>
    [h.request?.name, h.request?.url, h.request?.method].some((t) => (t ?? '').toLowerCase().includes(q)),
  );
}

export function useApiCollections({ working, setWorking }: WorkingAccess, notify: Notify) {
  const [sidebarTab, setSidebarTab] = useState<SidebarTab>('collections');
  const [collections, setCollectionsState] = useState<ApiCollection[]>(() => loadCollections());
  const [history, setHistory] = useState<ApiHistoryEntry[]>(() => loadHistory());
  const [environments, setEnvironmentsState] = useState<ApiEnvironment[]>(() => loadEnvironments());
  const [activeEnvId, setActiveEnvIdState] = useState<string>(() => getActiveEnvId());
  const [searchQuery, setSearchQuery] = useState('');
  const [activeLoadedReq, setActiveLoadedReq] = useState<LoadedLink | null>(null);
  const [collapsedCols, setCollapsedCols] = useState<Record<string, boolean>>({});
  const [colModal, setColModal] = useState<ColModal>(closedCol);
  const [reqModal, setReqModal] = useState<ReqModal>(closedReq);
  const [envEditorModal, setEnvEditorModal] = useState<EnvModal>(closedEnv);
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
  const setEnvironments = useCallback((update: (list: ApiEnvironment[]) => ApiEnvironment[]) => {
    setEnvironmentsState((old) => {
      const next = update(old);
      saveEnvironments(next);
      return next;
    });
  }, []);

  const activeEnv = useMemo(() => environments.find((e) => e.id === activeEnvId) ?? null, [environments, activeEnvId]);
  const linkedCollection = activeLoadedReq ? collections.find((c) => c.id === activeLoadedReq.colId) : undefined;
  const linkedRequest = linkedCollection?.requests.find((r) => r.id === activeLoadedReq?.reqId);
  const activeLoadedColName = linkedCollection?.name;
  const filteredCollections = useMemo(() => filterCollections(collections, searchQuery), [collections, searchQuery]);
  const filteredHistory = useMemo(() => filterHistory(history, searchQuery), [history, searchQuery]);

  const reloadHistory = useCallback(() => setHistory(loadHistory()), []);

  const loadRequest = useCallback(
    (req: ApiRequest, colId?: string) => {
      setWorking((w) => ({
        ...w,
        name: req.name || 'Request',
        method: req.method || 'GET',
        url: req.url || '',
        params: req.params ?? [],
        headers: req.headers ?? [],
        bodyType: req.bodyType || 'none',
        body: req.body || '',
        auth: req.auth ?? { type: 'none' },
        timeoutMs: req.timeoutMs ? req.timeoutMs : w.timeoutMs,
        insecureSSL: req.insecureSSL ?? w.insecureSSL,
        followRedirects: req.followRedirects ?? w.followRedirects,
      }));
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
    const id = `col_${Date.now()}`;
    const copy: ApiCollection = {
      ...c,
      id,
      name: `${c.name} (Copy)`,
      requests: c.requests.map((r) => ({ ...r, id: `req_${base36(9)}`, collectionId: id })),
    };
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
    const r = collections.find((c) => c.id === colId)?.requests.find((x) => x.id === reqId);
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
      setCollections((list) =>
        list.map((c) => (c.id === reqModal.colId ? { ...c, requests: [...c.requests, req] } : c)),
      );
      setReqModal(closedReq);
      loadRequest(req, reqModal.colId);
      notify(`Created request ${quoted(name)}`, 'success');
      return;
    }
    const old = collections.flatMap((c) => c.requests).find((r) => r.id === reqModal.reqId);
    if (!old) return setReqModal(closedReq);
    const updated: ApiRequest = { ...old, name, method: reqModal.method, url, collectionId: reqModal.colId };
    setCollections((list) =>
      list
        .map((c) => ({ ...c, requests: c.requests.filter((r) => r.id !== updated.id) }))
        .map((c) => (c.id === reqModal.colId ? { ...c, requests: [...c.requests, updated] } : c)),
    );
    if (activeLoadedReq?.reqId === updated.id) {
      setWorking((w) => ({ ...w, name, method: reqModal.method, url }));
      setActiveLoadedReq({ colId: reqModal.colId, reqId: updated.id });
    }
    setReqModal(closedReq);
    notify(`Updated request ${quoted(name)}`, 'success');
  };
  const handleDeleteRequest = (colId: string, reqId: string) => {
    const r = collections.find((c) => c.id === colId)?.requests.find((x) => x.id === reqId);
    setCollections((list) =>
      list.map((c) => (c.id === colId ? { ...c, requests: c.requests.filter((x) => x.id !== reqId) } : c)),
    );
    if (activeLoadedReq?.reqId === reqId) setActiveLoadedReq(null);
    notify(`Deleted request ${quoted(r?.name || 'request')}`, 'info');
  };
  const handleDuplicateRequest = (colId: string, reqId: string) => {
    const r = collections.find((c) => c.id === colId)?.requests.find((x) => x.id === reqId);
    if (!r) return;
    const now = Date.now();
    const copy = { ...r, id: `req_${now}`, name: `${r.name} (Copy)`, createdAt: now };
    setCollections((list) => list.map((c) => (c.id === colId ? { ...c, requests: [...c.requests, copy] } : c)));
    notify(`Duplicated request ${quoted(r.name)}`, 'success');
  };

  const workingFields = (colId: string) => ({
    method: working.method,
    url: working.url,
    headers: working.headers,
    params: working.params,
    bodyType: working.bodyType,
    body: working.body,
    auth: working.auth,
    timeoutMs: working.timeoutMs,
    insecureSSL: working.insecureSSL,
    followRedirects: working.followRedirects,
    collectionId: colId,
  });
  const handleSaveActiveToRequestItem = (colId: string, reqId: string) => {
    const old = collections.find((c) => c.id === colId)?.requests.find((r) => r.id === reqId);
    if (!old) return;
    const name = working.name.trim() || old.name;
    setCollections((list) =>
      list.map((c) =>
        c.id === colId
          ? { ...c, requests: c.requests.map((r) => (r.id === reqId ? { ...r, ...workingFields(colId), name } : r)) }
          : c,
      ),
    );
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
      ...workingFields(colId),
      createdAt: now,
    };
    setCollections((list) => list.map((c) => (c.id === colId ? { ...c, requests: [...c.requests, req] } : c)));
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

  // ---- environments
  const handleOpenCreateEnvironment = () =>
    setEnvEditorModal({
      isOpen: true,
      mode: 'create',
      envId: '',
      name: '',
      variables: [{ id: `v_${Date.now()}`, key: 'baseUrl', value: EXAMPLE_ENV_BASE_URL, enabled: true }],
    });
  const handleOpenEditEnvironment = (envId: string) => {
    const e = environments.find((x) => x.id === envId);
    if (!e) return;
    const variables =
      e.variables.length > 0
        ? e.variables.map((v) => ({ ...v }))
        : [{ id: `v_${Date.now()}`, key: '', value: '', enabled: true }];
    setEnvEditorModal({ isOpen: true, mode: 'edit', envId, name: e.name, variables });
  };
  const handleSaveEnvironmentModal = () => {
    if (!envEditorModal.name.trim()) return notify('Environment name is required', 'error');
    const variables = envEditorModal.variables.filter((v) => v.key.trim() !== '');
    if (envEditorModal.mode === 'create') {
      const env: ApiEnvironment = { id: `env_${Date.now()}`, name: envEditorModal.name.trim(), variables };
      setEnvironments((list) => [...list, env]);
      if (!activeEnvId) {
        setActiveEnvIdState(env.id);
        storeActiveEnvId(env.id);
      }
      notify(`Created environment ${quoted(env.name)}`, 'success');
    } else {
      setEnvironments((list) =>
        list.map((e) => (e.id === envEditorModal.envId ? { ...e, name: envEditorModal.name.trim(), variables } : e)),
      );
      notify(`Updated environment ${quoted(envEditorModal.name)}`, 'success');
    }
    setEnvEditorModal(closedEnv);
  };
  const handleDeleteEnvironment = (envId: string) => {
    const e = environments.find((x) => x.id === envId);
    if (!e || !window.confirm(`Delete environment ${quoted(e.name)}?`)) return;
    setEnvironments((list) => list.filter((x) => x.id !== envId));
    if (activeEnvId === envId) {
      setActiveEnvIdState('');
      storeActiveEnvId('');
    }
    notify(`Deleted environment ${quoted(e.name)}`, 'info');
  };
  const handleDuplicateEnvironment = (envId: string) => {
    const e = environments.find((x) => x.id === envId);
    if (!e) return;
    const copy: ApiEnvironment = {
      id: `env_${Date.now()}`,
      name: `${e.name} (Copy)`,
      variables: e.variables.map((v) => ({ ...v, id: `v_${base36(7)}` })),
    };
    setEnvironments((list) => [...list, copy]);
    notify(`Duplicated environment ${quoted(e.name)}`, 'success');
  };
  const handleSetActiveEnvironment = (envId: string, quiet = false) => {
    setActiveEnvIdState(envId);
    storeActiveEnvId(envId);
    if (!quiet) notify(`Active environment: ${environments.find((e) => e.id === envId)?.name ?? 'None'}`, 'info');
  };
  const handleAddEnvVarRow = () =>
    setEnvEditorModal((m) => ({
      ...m,
      variables: [...m.variables, { id: `v_${Date.now()}`, key: '', value: '', enabled: true }],
    }));
  const handleUpdateEnvVarRow = (id: string, field: 'key' | 'value', value: string) =>
    setEnvEditorModal((m) => ({
      ...m,
      variables: m.variables.map((v) => (v.id === id ? { ...v, [field]: value } : v)),
    }));
  const handleDeleteEnvVarRow = (id: string) =>
    setEnvEditorModal((m) => ({ ...m, variables: m.variables.filter((v) => v.id !== id) }));

  return {
    sidebarTab,
    setSidebarTab,
    collections,
    history,
    environments,
    activeEnvId,
    activeEnv,
    searchQuery,
    setSearchQuery,
    activeLoadedReq,
    setActiveLoadedReq,
    linkedRequest,
    activeLoadedColName,
    collapsedCols,
    setCollapsedCols,
    colModal,
    setColModal,
    reqModal,
    setReqModal,
    envEditorModal,
    setEnvEditorModal,
    isSaveModalOpen,
    setIsSaveModalOpen,
    selectedColIdForSave,
    setSelectedColIdForSave,
    filteredCollections,
    filteredHistory,
    reloadHistory,
    setHistory,
    loadRequest,
    handleOpenCreateCollection,
    handleOpenEditCollection,
    handleSaveCollectionModal,
    handleDeleteCollection,
    handleDuplicateCollection,
    handleOpenCreateRequest,
    handleOpenEditRequest,
    handleSaveRequestModal,
    handleDeleteRequest,
    handleDuplicateRequest,
    handleSaveActiveToRequestItem,
    handleSaveActiveToCollection,
    handleQuickSave,
    handleSaveToCollection,
    handleOpenCreateEnvironment,
    handleOpenEditEnvironment,
    handleSaveEnvironmentModal,
    handleDeleteEnvironment,
    handleDuplicateEnvironment,
    handleSetActiveEnvironment,
    handleAddEnvVarRow,
    handleUpdateEnvVarRow,
    handleDeleteEnvVarRow,
  };
}

export type ApiCollectionsModel = ReturnType<typeof useApiCollections>;

/** Credential fields from the store, laid over the requests the tab holds (matched by id). */
function mergeSecrets(current: ApiCollection[], filled: ApiCollection[]): ApiCollection[] {
  const byId = new Map(filled.flatMap((c) => c.requests).map((r) => [r.id, r.auth]));
  return current.map((c) => ({
    ...c,
    requests: c.requests.map((r) => {
      const auth = byId.get(r.id);
      if (!auth) return r;
      return {
        ...r,
        auth: {
          ...r.auth,
          bearerToken: r.auth?.bearerToken || auth.bearerToken,
          basicPass: r.auth?.basicPass || auth.basicPass,
          apiKeyValue: r.auth?.apiKeyValue || auth.apiKeyValue,
        },
      };
    }),
  }));
}
