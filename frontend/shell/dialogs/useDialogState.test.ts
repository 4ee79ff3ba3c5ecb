import { act, renderHook } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import type { ConnectionProfile } from '../deps';
import { existingGroups, useConnectionDialogs, useDialogFlags, useTransferDialog } from './useDialogState';

const profile = (over: Partial<ConnectionProfile> = {}) =>
  ({ id: 'c1', name: 'c1', type: 'mysql', ...over }) as ConnectionProfile;

describe('dialog state by concern', () => {
  test('a new connection joins only a group given as text; closing forgets it, and an SSH entry opens its own dialog', () => {
    const { result } = renderHook(() => useConnectionDialogs());
    act(() => result.current.edit(profile(), false));
    act(() => result.current.openNewConnection('Prod'));
    expect(result.current).toMatchObject({ connectionOpen: true, editingConnection: null, defaultGroup: 'Prod' });
    act(() => result.current.closeConnection());
    expect(result.current).toMatchObject({ connectionOpen: false, defaultGroup: undefined });
    act(() => result.current.openNewConnection({ type: 'click' }));
    expect(result.current.defaultGroup).toBeUndefined();

    const server = profile({ id: 's1', type: 'ssh' });
    act(() => result.current.edit(server, true));
    expect(result.current).toMatchObject({ sshServerOpen: true, editingSshServer: server });
    act(() => result.current.closeSshServer());
    expect(result.current).toMatchObject({ sshServerOpen: false, editingSshServer: null });
  });

  test('rows handed to the wizard stay for later openings; an unknown mode opens an export', () => {
    const { result } = renderHook(() => useTransferDialog());
    act(() => result.current.exportRows([{ a: 1 }], ['a']));
    expect(result.current).toMatchObject({ open: true, mode: 'export', rows: [{ a: 1 }], columns: ['a'] });
    act(() => result.current.close());
    act(() => result.current.openDataTransfer('import'));
    expect(result.current).toMatchObject({ open: true, mode: 'import', rows: [{ a: 1 }], columns: ['a'] });
    act(() => result.current.openDataTransfer('sideways'));
    expect(result.current.mode).toBe('export');
  });

  test('flags take values and updaters; the inspector starts shown, every dialog shut', () => {
    const { result } = renderHook(() => useDialogFlags());
    expect(Object.entries(result.current.flags).filter(([, on]) => on)).toEqual([['inspector', true]]);
    act(() => result.current.setFlag('inspector', (o) => !o));
    act(() => result.current.setFlag('spotlightSql', (o) => !o));
    act(() => result.current.setFlag('about', true));
    expect(result.current.flags).toMatchObject({ inspector: false, spotlightSql: true, about: true, dataDiff: false });
  });

  test('groups of the saved connections: trimmed, blanks dropped, each once, first occurrence first', () => {
    const list = [' Prod ', '', 'Dev', 'Prod', undefined, '  ', 'Dev'].map((group, i) =>
      profile({ id: `c${i}`, group: group as string }),
    );
    expect(existingGroups(list)).toEqual(['Prod', 'Dev']);
  });
});
