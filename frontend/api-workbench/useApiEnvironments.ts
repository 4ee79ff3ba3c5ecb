// The REST mode's environments: the list (kept in storage), the active one, the editor dialog and every
// operation on them.
import { useCallback, useMemo, useState } from 'react';
import { EXAMPLE_ENV_BASE_URL, type ApiEnvironment, type ApiVariable, type Notify } from './model';
import { copyOfEnvironment, quoted } from './collectionRules';
import { getActiveEnvId, loadEnvironments, saveEnvironments, setActiveEnvId as storeActiveEnvId } from './storage';

export interface EnvModal {
  isOpen: boolean;
  mode: 'create' | 'edit';
  envId: string;
  name: string;
  variables: ApiVariable[];
}

const closedEnv: EnvModal = { isOpen: false, mode: 'create', envId: '', name: '', variables: [] };

type EnvironmentList = ReturnType<typeof useEnvironmentList>;

/** The stored environments and the active one, with the operations of the sidebar and its menu. */
function useEnvironmentList(notify: Notify) {
  const [environments, setEnvironmentsState] = useState<ApiEnvironment[]>(() => loadEnvironments());
  const [activeEnvId, setActiveEnvIdState] = useState<string>(() => getActiveEnvId());

  const setEnvironments = useCallback((update: (list: ApiEnvironment[]) => ApiEnvironment[]) => {
    setEnvironmentsState((old) => {
      const next = update(old);
      saveEnvironments(next);
      return next;
    });
  }, []);

  const activeEnv = useMemo(() => environments.find((e) => e.id === activeEnvId) ?? null, [environments, activeEnvId]);

  const activate = (envId: string) => {
    setActiveEnvIdState(envId);
    storeActiveEnvId(envId);
  };
  const handleDeleteEnvironment = (envId: string) => {
    const e = environments.find((x) => x.id === envId);
    if (!e || !window.confirm(`Delete environment ${quoted(e.name)}?`)) return;
    setEnvironments((list) => list.filter((x) => x.id !== envId));
    if (activeEnvId === envId) activate('');
    notify(`Deleted environment ${quoted(e.name)}`, 'info');
  };
  const handleDuplicateEnvironment = (envId: string) => {
    const e = environments.find((x) => x.id === envId);
    if (!e) return;
    const copy = copyOfEnvironment(e, `env_${Date.now()}`);
    setEnvironments((list) => [...list, copy]);
    notify(`Duplicated environment ${quoted(e.name)}`, 'success');
  };
  const handleSetActiveEnvironment = (envId: string, quiet = false) => {
    activate(envId);
    if (!quiet) notify(`Active environment: ${environments.find((e) => e.id === envId)?.name ?? 'None'}`, 'info');
  };

  return {
    environments,
    activeEnvId,
    activeEnv,
    setEnvironments,
    activate,
    handleDeleteEnvironment,
    handleDuplicateEnvironment,
    handleSetActiveEnvironment,
  };
}

/** The dialog that creates or edits an environment and its variable rows. */
function useEnvironmentEditor(
  notify: Notify,
  { environments, activeEnvId, setEnvironments, activate }: EnvironmentList,
) {
  const [envEditorModal, setEnvEditorModal] = useState<EnvModal>(closedEnv);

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
      if (!activeEnvId) activate(env.id);
      notify(`Created environment ${quoted(env.name)}`, 'success');
    } else {
      setEnvironments((list) =>
        list.map((e) => (e.id === envEditorModal.envId ? { ...e, name: envEditorModal.name.trim(), variables } : e)),
      );
      notify(`Updated environment ${quoted(envEditorModal.name)}`, 'success');
    }
    setEnvEditorModal(closedEnv);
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
    envEditorModal,
    setEnvEditorModal,
    handleOpenCreateEnvironment,
    handleOpenEditEnvironment,
    handleSaveEnvironmentModal,
    handleAddEnvVarRow,
    handleUpdateEnvVarRow,
    handleDeleteEnvVarRow,
  };
}

/** The environments (list, active one, sidebar operations) and their editor dialog. */
export function useApiEnvironments(notify: Notify) {
  const list = useEnvironmentList(notify);
  const editor = useEnvironmentEditor(notify, list);
  const { environments, activeEnvId, activeEnv } = list;
  const { handleSetActiveEnvironment, handleDeleteEnvironment, handleDuplicateEnvironment } = list;
  return {
    environments,
    activeEnvId,
    activeEnv,
    handleSetActiveEnvironment,
    handleDeleteEnvironment,
    handleDuplicateEnvironment,
    editor,
  };
}
