// Connection groups of the sidebar: the groups drawn, their collapsed state, groups created in this
// run, and the operations of the group menus.
import { useCallback, useMemo, useState } from 'react';
import { showConfirm, showToast } from './deps';
import type { PendingDeletion } from './useConnections';
import type { ConnectionProfile } from './types';

export interface GroupModalState {
  isOpen: boolean;
  title: string;
  initialValue: string;
  confirmLabel: string;
  onConfirm: (name: string) => void;
}

export interface GroupContextMenuState {
  x: number;
  y: number;
  group: string;
}

export interface UseConnectionGroupsOptions {
  connections: ConnectionProfile[];
  filteredConnections: ConnectionProfile[];
  sqlConnections: ConnectionProfile[];
  onSaveConnection: (profile: ConnectionProfile) => Promise<unknown> | unknown;
  onDeleteConnection: (key: string) => void;
  /** The confirmed deletion of one profile, without a confirmation of its own (group deletion). */
  onDeleteConnectionNow?: (pending: PendingDeletion) => Promise<unknown> | unknown;
  onOpenNewConnection: () => void;
  onOpenNewConnectionInGroup?: (group: string) => void;
}

export function groupOf(profile: ConnectionProfile): string {
  return typeof profile.group === 'string' ? profile.group.trim() : '';
}

/** Custom groups first, then the groups of the database profiles, without repeats. */
export function computeAllGroups(
  customGroups: readonly string[],
  sqlConnections: readonly ConnectionProfile[],
): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  const add = (g: string) => {
    if (g !== '' && !seen.has(g)) {
      seen.add(g);
      out.push(g);
    }
  };
  customGroups.forEach((g) => add(g.trim()));
  sqlConnections.forEach((p) => add(groupOf(p)));
  return out;
}

/** Members of every group (empty groups included) among the searched profiles, and the ungrouped rest. */
export function groupProfiles(allGroups: readonly string[], filtered: readonly ConnectionProfile[]) {
  const groupsMap: Record<string, ConnectionProfile[]> = {};
  for (const g of allGroups) groupsMap[g] = [];
  const ungrouped: ConnectionProfile[] = [];
  for (const p of filtered) {
    const g = groupOf(p);
    if (g === '') ungrouped.push(p);
    else (groupsMap[g] ??= []).push(p);
  }
  return { groupsMap, ungrouped };
}

export function useConnectionGroups({
  connections,
  filteredConnections,
  sqlConnections,
  onSaveConnection,
  onDeleteConnectionNow,
  onOpenNewConnection,
  onOpenNewConnectionInGroup,
}: UseConnectionGroupsOptions) {
  const [collapsedGroups, setCollapsedGroups] = useState<Set<string>>(() => new Set());
  const [customGroups, setCustomGroups] = useState<string[]>([]);
  const [groupModal, setGroupModal] = useState<GroupModalState | null>(null);
  const [groupContextMenu, setGroupContextMenu] = useState<GroupContextMenuState | null>(null);

  const allGroups = useMemo(() => computeAllGroups(customGroups, sqlConnections), [customGroups, sqlConnections]);
  const { groupsMap, ungrouped } = useMemo(
    () => groupProfiles(allGroups, filteredConnections),
    [allGroups, filteredConnections],
  );

  // A group's operations reach every profile in it: database connections and SSH entries alike.
  const membersOf = useCallback((group: string) => connections.filter((p) => groupOf(p) === group), [connections]);

  const addCustomGroup = (name: string) => setCustomGroups((list) => (list.includes(name) ? list : [...list, name]));

  const toggleGroup = useCallback((group: string) => {
    setCollapsedGroups((set) => {
      const next = new Set(set);
      if (next.has(group)) next.delete(group);
      else next.add(group);
      return next;
    });
  }, []);

  const handleMoveConnToGroup = useCallback(
    async (profile: ConnectionProfile, group: string) => {
      const target = (group ?? '').trim();
      await onSaveConnection({ ...profile, group: target });
      showToast(target ? `Moved to "${target}"` : 'Removed from group', 'info');
    },
    [onSaveConnection],
  );

  const handleNewGroupForConn = useCallback(
    (profile: ConnectionProfile) => {
      setGroupModal({
        isOpen: true,
        title: 'Create Group & Move Connection',
        initialValue: '',
        confirmLabel: 'Create & Move',
        onConfirm: async (name) => {
          addCustomGroup(name);
          await onSaveConnection({ ...profile, group: name });
          showToast(`Moved "${profile.name ?? ''}" to "${name}"`, 'success');
        },
      });
    },
    [onSaveConnection],
  );

  const handleRenameGroup = useCallback(
    (group: string) => {
      setGroupModal({
        isOpen: true,
        title: `Rename Group "${group}"`,
        initialValue: group,
        confirmLabel: 'Rename',
        onConfirm: async (name) => {
          const next = name.trim();
          if (!next || next === group) return;
          setCustomGroups((list) => list.map((g) => (g === group ? next : g)));
          for (const member of membersOf(group)) await onSaveConnection({ ...member, group: next });
          showToast(`Group renamed to "${next}"`, 'success');
        },
      });
    },
    [membersOf, onSaveConnection],
  );

  const handleUngroupAll = useCallback(
    async (group: string) => {
      const members = membersOf(group);
      for (const member of members) await onSaveConnection({ ...member, group: '' });
      setCustomGroups((list) => list.filter((g) => g !== group));
      showToast(`Ungrouped ${members.length} connection(s)`, 'info');
    },
    [membersOf, onSaveConnection],
  );

  const handleDeleteGroup = useCallback(
    (group: string) => {
      const members = membersOf(group);
      showConfirm({
        title: `Delete Group "${group}"`,
        message: `Are you sure you want to delete group "${group}" and all ${members.length} connection(s) within it?`,
        confirmLabel: 'Delete All',
        isDanger: true,
        onConfirm: async () => {
          for (const member of members) {
            if (!member.id) continue;
            await onDeleteConnectionNow?.({ id: String(member.id), name: String(member.name ?? member.id) });
          }
          setCustomGroups((list) => list.filter((g) => g !== group));
          showToast(`Group "${group}" deleted`, 'info');
        },
      });
    },
    [membersOf, onDeleteConnectionNow],
  );

  const handleNewConnectionInGroup = useCallback(
    (group: string) => {
      if (onOpenNewConnectionInGroup) onOpenNewConnectionInGroup(group);
      else onOpenNewConnection();
    },
    [onOpenNewConnection, onOpenNewConnectionInGroup],
  );

  const openCreateGroupModal = useCallback(() => {
    setGroupModal({
      isOpen: true,
      title: 'New Connection Group',
      initialValue: '',
      confirmLabel: 'Create Group',
      onConfirm: (name) => {
        addCustomGroup(name);
        showToast(`Group "${name}" created`, 'success');
      },
    });
  }, []);

  return {
    collapsedGroups,
    customGroups,
    allGroups,
    groupsMap,
    ungrouped,
    groupModal,
    groupContextMenu,
    setGroupModal,
    setGroupContextMenu,
    toggleGroup,
    handleMoveConnToGroup,
    handleNewGroupForConn,
    handleRenameGroup,
    handleUngroupAll,
    handleDeleteGroup,
    handleNewConnectionInGroup,
    openCreateGroupModal,
  };
}
