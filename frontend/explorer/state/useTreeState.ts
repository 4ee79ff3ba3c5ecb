// What the user has opened and picked in the schema tree: open connections, databases and
// folders (as key sets, one per kind, never state per node), the selected connection and
// the selected table.

import { useRef, useState } from 'react';

export function useTreeState(initialConnId: string | null) {
  const [expandedConns, setExpandedConns] = useState<Set<string>>(() => new Set());
  const [selectedConnId, setSelectedConnId] = useState<string | null>(initialConnId);
  const [expandedDbs, setExpandedDbs] = useState<Set<string>>(() => new Set());
  const [expandedFolders, setExpandedFolders] = useState<Set<string>>(() => new Set());
  const [selectedTableName, setSelectedTableName] = useState('');

  // The latest sets for callbacks that must not change identity on every toggle.
  const expandedConnsRef = useRef(expandedConns);
  expandedConnsRef.current = expandedConns;
  const expandedDbsRef = useRef(expandedDbs);
  expandedDbsRef.current = expandedDbs;

  return {
    expandedConns,
    setExpandedConns,
    selectedConnId,
    setSelectedConnId,
    expandedDbs,
    setExpandedDbs,
    expandedFolders,
    setExpandedFolders,
    selectedTableName,
    setSelectedTableName,
    expandedConnsRef,
    expandedDbsRef,
  };
}

export type TreeState = ReturnType<typeof useTreeState>;
