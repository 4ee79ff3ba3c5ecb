// The import side of the transfer wizard: the file picked (through the host's dialog, or the page's file
// input outside the host) and the table it goes into, new or existing.
import { useCallback, useRef, useState } from 'react';
import { backendApi, isHostRuntime, type TableSummary } from './deps';
import { FORMATS, tableNameFromFile, type TransferFormat } from './transferFormats';

/** A file to import: one chosen in the page (uploaded when the import starts) or a path the host picked. */
export type ChosenFile = Blob | { filePath: string };

/**
 * The chosen file's name and the file itself; the service reads a host-picked path from the disk. `onChosen`
 * hears of each file taken; `onError` of one that could not be taken.
 */
export function useImportFile(
  format: TransferFormat,
  onChosen: (name: string) => void,
  onError: (error: unknown) => void,
) {
  const [file, setFile] = useState<{ name: string; content: ChosenFile | null }>({ name: '', content: null });
  const input = useRef<HTMLInputElement>(null);

  const take = (name: string, content: ChosenFile) => {
    setFile({ name, content });
    onChosen(name);
  };

  const choose = async () => {
    if (!isHostRuntime()) {
      input.current?.click();
      return;
    }
    const filter = (FORMATS.find((f) => f.id === format)?.accept ?? '')
      .split(',')
      .map((e) => e.trim().replace(/^\./, ''))
      .filter(Boolean);
    try {
      const path = await backendApi.pickOpenFileNative(filter);
      if (!path) return;
      take(path, { filePath: path });
    } catch (e) {
      onError(e);
    }
  };

  const chosenInBrowser = async (picked: File | undefined) => {
    if (!picked) return;
    try {
      take(picked.name, picked);
    } catch (e) {
      onError(e);
    }
  };

  return { file, input, choose, chosenInBrowser };
}

/** The import's target: a new table (named after the file until the user renames it) or a listed one. */
export function useImportTarget(tables: TableSummary[], table: string, setTable: (name: string) => void) {
  const [kind, setKind] = useState<'new' | 'existing'>('new');
  const [newName, setNewName] = useState('');

  // An existing target is one of the listed tables: a name taken from a file is not kept as one.
  const chooseKind = (next: 'new' | 'existing') => {
    setKind(next);
    if (next === 'existing' && !tables.some((t) => t.name === table)) setTable(tables[0]?.name ?? '');
  };
  const nameAfterFile = useCallback(
    (fileName: string) => {
      const derived = tableNameFromFile(fileName);
      setNewName(derived);
      if (kind === 'new') setTable(derived);
    },
    [kind, setTable],
  );
  /** The table the import writes into. */
  const target = kind === 'new' ? newName.trim() : table;

  return { kind, newName, setNewName, chooseKind, nameAfterFile, target };
}
