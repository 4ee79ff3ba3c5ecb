// Connection groups of the sidebar, one hook per concern: the groups drawn (groups created in this run
// included) with their collapsed state, and the operations of the group menus with their name prompt.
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

/** The groups drawn: those created in this run and those the profiles name, their members, and which are collapsed. */
export function useGroupLayout(sqlConnections: ConnectionProfile[], filteredConnections: ConnectionProfile[]) {
  const [collapsedGroups, setCollapsedGroups] = useState<Set<string>>(() => new Set());
  const [customGroups, setCustomGroups] = useState<string[]>([]);

  const allGroups = useMemo(() => computeAllGroups(customGroups, sqlConnections), [customGroups, sqlConnections]);
  const { groupsMap, ungrouped } = useMemo(
    () => groupProfiles(allGroups, filteredConnections),
    [allGroups, filteredConnections],
  );

  const toggleGroup = useCallback((group: string) => {
    setCollapsedGroups((set) => {
      const next = new Set(set);
      if (next.has(group)) next.delete(group);
      else next.add(group);
      return next;
    });
  }, []);

  return { allGroups, groupsMap, ungrouped, collapsedGroups, toggleGroup, setCustomGroups };
}

type CustomGroupsSetter = ReturnType<typeof useGroupLayout>['setCustomGroups'];

/**
 * The group menus' operations (move, new group, rename, ungroup, delete, new connection in a group) and the
 * name prompt some of them open. `setCustomGroups` keeps the groups created in this run in step.
 */
export function useGroupActions(
  {
    connections,
    onSaveConnection,
    onDeleteConnectionNow,
    onOpenNewConnection,
    onOpenNewConnectionInGroup,
  }: Omit<UseConnectionGroupsOptions, 'filteredConnections' | 'sqlConnections'>,
  setCustomGroups: CustomGroupsSetter,
) {
  const [groupModal, setGroupModal] = useState<GroupModalState | null>(null);

  // A group's operations reach every profile in it: database connections and SSH entries alike.
  const membersOf = useCallback((group: string) => connections.filter((p) => groupOf(p) === group), [connections]);

  const addCustomGroup = useCallback(
    (name: string) => setCustomGroups((list) => (list.includes(name) ? list : [...list, name])),
    [setCustomGroups],
  );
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
    [addCustomGroup, onSaveConnection],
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
    [membersOf, onSaveConnection, setCustomGroups],
  );

  const handleUngroupAll = useCallback(
    async (group: string) => {
      const members = membersOf(group);
      for (const member of members) await onSaveConnection({ ...member, group: '' });
      setCustomGroups((list) => list.filter((g) => g !== group));
      showToast(`Ungrouped ${members.length} connection(s)`, 'info');
    },
    [membersOf, onSaveConnection, setCustomGroups],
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
    [membersOf, onDeleteConnectionNow, setCustomGroups],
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
  }, [addCustomGroup]);

  return {
    groupModal,
    setGroupModal,
    handleMoveConnToGroup,
    handleNewGroupForConn,
    handleRenameGroup,
    handleUngroupAll,
    handleDeleteGroup,
    handleNewConnectionInGroup,
    openCreateGroupModal,
  };
}

/** The sidebar's groups: what is drawn, and what the group menus do. */
export function useConnectionGroups(options: UseConnectionGroupsOptions) {
  const layout = useGroupLayout(options.sqlConnections, options.filteredConnections);
  const actions = useGroupActions(options, layout.setCustomGroups);
  return { layout, actions };
}

export type ConnectionGroups = ReturnType<typeof useConnectionGroups>;
