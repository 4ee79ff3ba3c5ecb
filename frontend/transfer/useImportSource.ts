// The import side of the transfer wizard: the file picked (through the host's dialog, or the page's file
// input outside the host) and the table it goes into, new or existing.
import { useCallback, useRef, useState } from 'react';
import { backendApi, isHostRuntime, toBase64, type TableSummary } from './deps';
import { FORMATS, tableNameFromFile, type TransferFormat } from './transferFormats';

/**
 * The chosen file's name and Base64 bytes. `onChosen` hears of each file taken; `onError` of one that
 * could not be read.
 */
export function useImportFile(
  format: TransferFormat,
  onChosen: (name: string) => void,
  onError: (error: unknown) => void,
) {
  const [file, setFile] = useState({ name: '', content: '' });
  const input = useRef<HTMLInputElement>(null);

  const take = (name: string, base64: string) => {
    setFile({ name, content: base64 });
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
      const base64 = await backendApi.readFileNative(path);
      if (base64 == null) {
        onError(`Cannot read ${path}`);
        return;
      }
      take(path, base64);
    } catch (e) {
      onError(e);
    }
  };

  const chosenInBrowser = async (picked: File | undefined) => {
    if (!picked) return;
    try {
      take(picked.name, toBase64(new Uint8Array(await picked.arrayBuffer())));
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
