// The table designer's concerns, one hook each: its messages, the model loaded from the table, a fresh DDL
// preview after every change (only the reply to the latest request applies), and Save, which previews once
// more and runs that text.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi, showConfirm, type ConnectionProfile, type DdlResult, type DdlPreviewExtra } from './deps';
import {
  applyLoadedStructure,
  applyNewTable,
  deleteDesignerIndex,
  emptyModel,
  indexNeedsConfirm,
  normalizeDesignerColumns,
  previewPart,
  type PreviewModel,
  type TableDesignModel,
} from './tableDesignModel';
import { ddlTargetOf, errorText, isNoChanges } from './designerCalls';

export interface TableDesignerProps {
  connection?: ConnectionProfile;
  database: string;
  tableName?: string;
  isNew?: boolean;
  onSaveSuccess?: (tableName: string) => void;
}

/** The preview request for the model: CREATE for a new table, ALTER against the snapshot otherwise. An engine
 *  without a DDL writer gets a failed preview saying so, so Save runs nothing. */
export function previewFor(model: PreviewModel, p: TableDesignerProps): Promise<DdlResult> {
  const target = ddlTargetOf(p.connection);
  if ('unavailable' in target) return Promise.resolve({ success: false, error: target.unavailable });
  const { dialect } = target;
  if (p.isNew) {
    // A new table's options all reach the DDL; an existing table's are never sent.
    const extra: DdlPreviewExtra = {
      dialect,
      collation: model.collation,
      autoIncrementStart: model.autoIncrementStart,
      tableComment: model.tableComment,
    };
    return backendApi.previewCreateTable(
      p.database,
      model.currentTableName,
      normalizeDesignerColumns(model.columns),
      model.engine,
      model.charset,
      model.indexes,
      extra,
    );
  }
  return backendApi.previewAlterTable(
    p.database,
    p.tableName ?? '',
    normalizeDesignerColumns(model.originalColumns),
    normalizeDesignerColumns(model.columns),
    model.originalIndexes,
    model.indexes,
    { dialect },
  );
}

/** The designer's messages: an error (of loading or saving) and a notice, each closed by the user. */
export function useDesignerMessages() {
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  return { error, setError, notice, setNotice };
}

/** The model: loaded from the table (or started for a new one), edited by the tabs, loaded again after a save. */
export function useTableStructure(props: TableDesignerProps, setError: (error: string | null) => void) {
  const { connection, database, tableName = '', isNew = false } = props;
  const [model, setModel] = useState<TableDesignModel>(() => emptyModel(isNew ? tableName || 'new_table' : tableName));
  const [loading, setLoading] = useState(true);

  /** Loads the table; `quiet` keeps the designer on screen (after a save) instead of the loading panel. */
  const reload = useCallback(
    async (quiet = false) => {
      if (isNew) {
        setModel((m) => applyNewTable(m));
        setLoading(false);
        return;
      }
      if (!quiet) setLoading(true);
      setError(null);
      try {
        if (!connection) throw new Error('No connection selected');
        const reply = await backendApi.getTableStructure(connection, database, tableName);
        if (reply.success) setModel((m) => applyLoadedStructure(m, reply.columns, reply.indexes, reply.ddl));
        else setError(reply.error || 'Failed to load table structure');
      } catch (err) {
        setError(errorText(err));
      } finally {
        setLoading(false);
      }
    },
    [connection, database, tableName, isNew, setError],
  );

  useEffect(() => {
    void reload();
  }, [reload]);

  /** Removes an index; the primary key only after the user confirms. */
  const removeIndex = (position: number) => {
    if (indexNeedsConfirm(model, position)) {
      showConfirm({
        title: 'Remove Primary Key',
        message: 'Are you sure you want to remove the PRIMARY KEY index from this table?',
        confirmLabel: 'Remove Primary Key',
        isDanger: true,
        onConfirm: () => setModel((m) => deleteDesignerIndex(m, position)),
      });
    } else {
      setModel((m) => deleteDesignerIndex(m, position));
    }
  };

  return { model, setModel, loading, reload, removeIndex };
}

/** The live DDL: one preview per change of what the DDL is made of; only the reply to the latest request applies. */
export function useDdlPreview(model: TableDesignModel, props: TableDesignerProps) {
  const { database, tableName = '', isNew = false } = props;
  const [liveDdl, setLiveDdl] = useState('');
  const [previewError, setPreviewError] = useState<string | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;

  const previewRef = useRef<PreviewModel | null>(null);
  const preview = previewPart(model, previewRef.current);
  previewRef.current = preview;
  useEffect(() => {
    let latest = true;
    previewFor(preview, propsRef.current)
      .then((reply) => {
        if (!latest) return;
        if (reply.success === false) setPreviewError(reply.error || 'The DDL preview failed');
        else {
          setPreviewError(null);
          if (reply.ddl) setLiveDdl(reply.ddl);
        }
      })
      .catch(() => undefined);
    return () => {
      latest = false;
    };
  }, [isNew, tableName, database, preview]);

  const hasPendingChanges = isNew || (liveDdl !== '' && !isNoChanges(liveDdl));
  return { liveDdl, previewError, setPreviewError, hasPendingChanges };
}

/** Save: previews once more and runs that text, then loads the table again. */
export function useTableSave(
  model: TableDesignModel,
  props: TableDesignerProps,
  reload: (quiet?: boolean) => Promise<void>,
  messages: Pick<ReturnType<typeof useDesignerMessages>, 'setError' | 'setNotice'>,
) {
  const { connection, database, onSaveSuccess } = props;
  const { setError, setNotice } = messages;
  const [saving, setSaving] = useState(false);

  const save = async () => {
    setSaving(true);
    setError(null);
    setNotice(null);
    try {
      const reply = await previewFor(model, props);
      // A failed preview is an error, never "no changes"; nothing runs.
      if (reply.success === false) {
        setError(reply.error || 'The DDL preview failed');
        return;
      }
      if (!reply.ddl || isNoChanges(reply.ddl)) {
        setNotice('No changes detected.');
        return;
      }
      if (!connection) throw new Error('No connection selected');
      const ran = await backendApi.executeDDL(connection, reply.ddl, { database });
      if (ran.success) {
        setNotice('Table structure saved successfully!');
        // The designer stays on screen while it loads again, so the keyboard focus stays on Save.
        await reload(true);
        onSaveSuccess?.(model.currentTableName);
      } else {
        setError(ran.error || 'Failed to apply DDL');
      }
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  return { saving, save };
}
