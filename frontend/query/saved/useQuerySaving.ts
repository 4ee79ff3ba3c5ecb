// Saving a query tab's text: the saved query the tab is bound to, Save (in place, or through the dialog
// when the tab is not bound yet), Save As, and the dialog's state.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi, showError, showToast, type ConnectionProfile } from '../deps';
import { storeSavedQuery, type SavedQueryRecord } from './savedQueryStore';
import { errorText } from '../run/runFlow';

interface SavingInput {
  savedQueryId?: string;
  savedQueryName?: string;
  connection?: ConnectionProfile | null;
  database: string;
  text: string;
  /** Set while a key press is being handled, so one press runs or saves once (shared with Run). */
  triggered: React.RefObject<boolean>;
  onQuerySaved?: (q: SavedQueryRecord) => void;
}

const CLOSED = { open: false, saveAs: false };

export function useQuerySaving({
  savedQueryId,
  savedQueryName,
  connection,
  database,
  text,
  triggered,
  onQuerySaved,
}: SavingInput) {
  const [boundId, setBoundId] = useState<string | undefined>(savedQueryId);
  const [boundName, setBoundName] = useState<string | undefined>(savedQueryName);
  const [saveDialog, setSaveDialog] = useState<{ open: boolean; saveAs: boolean }>(CLOSED);
  const [saving, setSaving] = useState(false);
  const live = useRef({ boundId, boundName, connection, database, text });
  live.current = { boundId, boundName, connection, database, text };

  useEffect(() => {
    if (savedQueryId !== undefined) setBoundId(savedQueryId);
  }, [savedQueryId]);
  useEffect(() => {
    if (savedQueryName !== undefined) setBoundName(savedQueryName);
  }, [savedQueryName]);

  const save = useCallback(async () => {
    if (triggered.current) return;
    triggered.current = true;
    setTimeout(() => {
      triggered.current = false;
    }, 0);
    const { boundId: id, boundName: name, connection: conn, database: db, text: whole } = live.current;
    if (!id) {
      setSaveDialog({ open: true, saveAs: false });
      return;
    }
    setSaving(true);
    try {
      const stored = await storeSavedQuery(backendApi, {
        id,
        name: name || 'Untitled Query',
        database: db || 'main',
        connectionId: conn?.id,
        sql: whole,
      });
      setBoundName(stored.name);
      onQuerySaved?.(stored);
      showToast(`Query "${stored.name}" saved!`, 'success');
    } catch (err) {
      showError(errorText(err, 'Failed to save query'), 'Save Query Error');
    } finally {
      setSaving(false);
    }
  }, [onQuerySaved, triggered]);

  const saveFromDialog = useCallback(
    async (name: string, db: string, connectionId: string | undefined) => {
      const stored = await storeSavedQuery(backendApi, {
        ...(saveDialog.saveAs || !boundId ? {} : { id: boundId }),
        name,
        database: db,
        connectionId: connectionId ?? connection?.id,
        sql: text,
      });
      setBoundId(stored.id);
      setBoundName(stored.name);
      setSaveDialog(CLOSED);
      onQuerySaved?.(stored);
      showToast(`Query "${stored.name}" saved to ${db}!`, 'success');
    },
    [saveDialog.saveAs, boundId, connection, text, onQuerySaved],
  );

  /** Binds the tab to a saved query picked from the drawer. */
  const bindTo = useCallback((id: string | undefined, name: string | undefined) => {
    setBoundId(id);
    setBoundName(name);
  }, []);

  return {
    boundId,
    boundName,
    saving,
    saveDialog,
    openSaveAs: () => setSaveDialog({ open: true, saveAs: true }),
    closeSaveDialog: () => setSaveDialog(CLOSED),
    save,
    saveFromDialog,
    bindTo,
  };
}
