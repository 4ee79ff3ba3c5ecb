// What the user has opened and picked in the schema tree, each kept by a hook of its own: the open
// connections, databases and folders (as key sets, one per kind, never state per node), and the selected
// connection and table.

import { useRef, useState } from 'react';

export function useOpenNodes() {
  const [expandedConns, setExpandedConns] = useState<Set<string>>(() => new Set());
  const [expandedDbs, setExpandedDbs] = useState<Set<string>>(() => new Set());
  const [expandedFolders, setExpandedFolders] = useState<Set<string>>(() => new Set());

  // The latest sets for callbacks that must not change identity on every toggle.
  const expandedConnsRef = useRef(expandedConns);
  expandedConnsRef.current = expandedConns;
  const expandedDbsRef = useRef(expandedDbs);
  expandedDbsRef.current = expandedDbs;

  return {
    expandedConns,
    setExpandedConns,
    expandedDbs,
    setExpandedDbs,
    expandedFolders,
    setExpandedFolders,
    expandedConnsRef,
    expandedDbsRef,
  };
}

export type OpenNodes = ReturnType<typeof useOpenNodes>;

export function useTreeSelection(initialConnId: string | null) {
  const [selectedConnId, setSelectedConnId] = useState<string | null>(initialConnId);
  const [selectedTableName, setSelectedTableName] = useState('');
  return { selectedConnId, setSelectedConnId, selectedTableName, setSelectedTableName };
}

export type TreeSelection = ReturnType<typeof useTreeSelection>;
