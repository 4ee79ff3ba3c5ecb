// The shell's access to the connection list hook of connections/. Until that hook lands this stand-in keeps
// the workspace working with an empty list and the same member names.
import { useCallback, useState } from 'react';
import { EMPTY_SCHEMA_OBJECTS, type ConnectionProfile, type SchemaObjects } from './coreBridge';

export function useConnections() {
  const [connections, setConnections] = useState<ConnectionProfile[]>([]);
  const [activeConnection, setActiveConnection] = useState<ConnectionProfile | null>(null);
  const [databases, setDatabases] = useState<string[]>([]);
  const [activeDatabase, setActiveDatabase] = useState('');
  const [schemaObjects] = useState<SchemaObjects>(EMPTY_SCHEMA_OBJECTS);
  const [selectedTableName, setSelectedTableName] = useState('');
  const [connToDelete, setConnToDelete] = useState<{ id: string; name: string } | null>(null);

  const loadConnections = useCallback(async (_idToSelect?: string) => {}, []);
  const fetchSchemaObjects = useCallback(async () => {}, []);
  const handleSaveConnection = useCallback(async (_profile: ConnectionProfile) => false, []);
  const handleDeleteConnection = useCallback((_idOrName: string) => {}, []);
  const handleConfirmDeleteConnection = useCallback(async () => {}, []);

  return {
    connections, setConnections,
    activeConnection, setActiveConnection,
    databases, setDatabases,
    activeDatabase, setActiveDatabase,
    schemaObjects,
    loadingObjects: false,
    selectedTableName, setSelectedTableName,
    connToDelete, setConnToDelete,
    deletingConn: false,
    loadConnections,
    fetchSchemaObjects,
    handleSaveConnection,
    handleDeleteConnection,
    handleConfirmDeleteConnection,
  };
}

/** SSH/SFTP server entries are edited in the SSH server dialog (rule owned by connections/). */
export function isSshServerEntry(p: ConnectionProfile | null | undefined): boolean {
  return !!p && (p.type === 'ssh' || p.isSshOnly === true);
}
