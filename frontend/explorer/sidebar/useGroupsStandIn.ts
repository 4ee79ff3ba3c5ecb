// Connection groups of the SQL list. Stand-in until the connections area's hook lands:
// groups come from the profiles' `group` field and those created in this run.

import { useCallback, useMemo, useState } from 'react';
import type { ConnectionProfile } from '../deps';

export interface GroupPrompt {
  title: string;
  initialValue: string;
  confirmLabel: string;
  onConfirm: (value: string) => void;
}

interface Input {
  sqlConnections: ConnectionProfile[];
  filteredConnections: ConnectionProfile[];
  onSaveConnection?: (p: ConnectionProfile) => Promise<unknown> | unknown;
  onOpenNewConnectionInGroup?: (group: string) => void;
}

const groupOf = (c: ConnectionProfile) => (typeof c.group === 'string' ? c.group.trim() : '');

export function useConnectionGroups({ sqlConnections, filteredConnections, onSaveConnection, onOpenNewConnectionInGroup }: Input) {
  const [created, setCreated] = useState<string[]>([]);
  const [collapsedGroups, setCollapsedGroups] = useState<Set<string>>(() => new Set());
  const [groupModal, setGroupModal] = useState<GroupPrompt | null>(null);

  const existingGroups = useMemo(() => {
    const out: string[] = [...created];
    for (const c of sqlConnections) {
      const g = groupOf(c);
      if (g && !out.includes(g)) out.push(g);
    }
    return out;
  }, [created, sqlConnections]);

  const groupsMap = useMemo(() => {
    const map = new Map<string, ConnectionProfile[]>();
    for (const g of existingGroups) map.set(g, []);
    for (const c of filteredConnections) {
      const g = groupOf(c);
      if (g) map.get(g)?.push(c);
    }
    return map;
  }, [existingGroups, filteredConnections]);

  const ungrouped = useMemo(() => filteredConnections.filter((c) => !groupOf(c)), [filteredConnections]);

  const toggleGroup = useCallback((g: string) => {
    setCollapsedGroups((s) => {
      const n = new Set(s);
      if (n.has(g)) n.delete(g); else n.add(g);
      return n;
    });
  }, []);

  const save = useCallback(async (list: ConnectionProfile[], group: string | undefined) => {
    for (const c of list) await onSaveConnection?.({ ...c, group });
  }, [onSaveConnection]);

  const handleMoveConnToGroup = useCallback((c: ConnectionProfile, g: string | null) => void save([c], g ?? undefined), [save]);

  const promptName = (title: string, initialValue: string, confirmLabel: string, onConfirm: (v: string) => void) =>
    setGroupModal({ title, initialValue, confirmLabel, onConfirm: (v) => { setGroupModal(null); const t = v.trim(); if (t) onConfirm(t); } });

  const handleCreateGroup = useCallback(() => {
    promptName('New Connection Group', '', 'Create', (name) => setCreated((l) => (l.includes(name) ? l : [...l, name])));
  }, []);

  const handleNewGroupForConn = useCallback((c: ConnectionProfile) => {
    promptName('New Connection Group', '', 'Create', (name) => {
      setCreated((l) => (l.includes(name) ? l : [...l, name]));
      void save([c], name);
    });
  }, [save]);

  const members = useCallback((g: string) => sqlConnections.filter((c) => groupOf(c) === g), [sqlConnections]);

  const handleRenameGroup = useCallback((g: string) => {
    promptName(`Rename Group "${g}"`, g, 'Rename', (name) => {
      setCreated((l) => l.map((x) => (x === g ? name : x)));
      void save(members(g), name);
    });
  }, [members, save]);

  const handleUngroupAll = useCallback((g: string) => void save(members(g), undefined), [members, save]);
  const handleDeleteGroup = useCallback((g: string) => {
    setCreated((l) => l.filter((x) => x !== g));
    void save(members(g), undefined);
  }, [members, save]);
  const handleNewConnectionInGroup = useCallback((g: string) => onOpenNewConnectionInGroup?.(g), [onOpenNewConnectionInGroup]);

  return {
    existingGroups, groupsMap, ungrouped, collapsedGroups, toggleGroup, groupModal, setGroupModal,
    handleMoveConnToGroup, handleCreateGroup, handleNewGroupForConn, handleRenameGroup, handleUngroupAll,
    handleDeleteGroup, handleNewConnectionInGroup,
  };
}
