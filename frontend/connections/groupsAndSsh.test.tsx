import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const ui = vi.hoisted(() => ({ showToast: vi.fn(), showConfirm: vi.fn() }));
vi.mock('../core/ui', () => ui);
const api = vi.hoisted(() => ({ testSshConnection: vi.fn() }));
vi.mock('../core/api', () => ({ backendApi: api }));

import { NamePromptDialog } from './NamePromptDialog';
import { SshServerDialog, sshEntryForSave, sshTestBody } from './SshServerDialog';
import { computeAllGroups, groupProfiles, useConnectionGroups } from './useConnectionGroups';
import type { ConnectionProfile } from './types';

beforeEach(() => {
  ui.showToast.mockReset();
  ui.showConfirm.mockReset();
  api.testSshConnection.mockReset();
});

describe('SSH server entries', () => {
  it.each([
    [
      'empty name from user and address',
      { name: ' ', sshHost: '10.0.0.5', sshUsername: 'deploy', sshPort: 2222 },
      'password',
      {
        name: 'deploy@10.0.0.5',
        host: '10.0.0.5',
        port: 22,
        sshPort: 2222,
        user: 'deploy',
        type: 'ssh',
        isSshOnly: true,
        useSsh: true,
      },
    ],
    [
      'fallbacks',
      { name: '', host: '', sshHost: '', user: '', sshUsername: '', sshPort: 'x' },
      'password',
      { name: 'root@127.0.0.1', host: '127.0.0.1', sshPort: 22 },
    ],
    [
      'key method drops the password',
      { name: 'box', host: 'h', sshPassword: 'pw', sshPrivateKey: 'KEY', sshPassphrase: 'pp' },
      'key',
      { sshPassword: '', sshPrivateKey: 'KEY', sshPassphrase: 'pp', sshHost: 'h' },
    ],
    [
      'password method drops the key',
      { name: 'box', host: 'h', sshPassword: 'pw', sshPrivateKey: 'KEY' },
      'password',
      { sshPassword: 'pw', sshPrivateKey: '' },
    ],
  ] as const)('save: %s', (_, form, method, expected) => {
    expect(sshEntryForSave(form as ConnectionProfile, method)).toMatchObject(expected);
  });

  it('tests with address and user in both fields', () => {
    expect(sshTestBody({ host: 'h', user: 'u', sshHost: '', sshUsername: '' })).toMatchObject({
      host: 'h',
      sshHost: 'h',
      user: 'u',
      sshUsername: 'u',
      useSsh: true,
    });
  });

  it('disables the test without an address and shows the reply', async () => {
    api.testSshConnection.mockResolvedValue({ success: false });
    render(<SshServerDialog isOpen onClose={vi.fn()} onSave={vi.fn()} />);
    const testButton = screen.getByRole('button', { name: 'Test Connection' });
    expect(testButton).toBeDisabled();
    fireEvent.change(screen.getByLabelText('SSH Host / IP Address'), { target: { value: 'srv' } });
    fireEvent.click(testButton);
    await screen.findByText('Failed to connect');
    api.testSshConnection.mockRejectedValue(new Error(''));
    fireEvent.click(testButton);
    await screen.findByText('SSH connection failed');
  });

  it('starts on the key method for an entry with a key and saves without the password', () => {
    const onSave = vi.fn();
    render(
      <SshServerDialog
        isOpen
        server={{ id: 's1', name: 'box', type: 'ssh', sshHost: 'h', sshPrivateKey: 'K', sshPassword: 'old' }}
        onClose={vi.fn()}
        onSave={onSave}
      />,
    );
    expect(screen.getByText('Edit SSH / SFTP Server')).toBeInTheDocument();
    expect(screen.getByRole('radio', { name: 'SSH Private Key' })).toHaveAttribute('aria-checked', 'true');
    fireEvent.submit(screen.getByRole('dialog'));
    expect(onSave).toHaveBeenCalledWith(expect.objectContaining({ sshPassword: '', sshPrivateKey: 'K' }));
  });
});

describe('NamePromptDialog', () => {
  it('confirms only a non-blank trimmed name', () => {
    const onConfirm = vi.fn();
    const onClose = vi.fn();
    render(<NamePromptDialog isOpen onConfirm={onConfirm} onClose={onClose} />);
    const button = screen.getByRole('button', { name: 'Save Group' });
    fireEvent.change(screen.getByLabelText('Group Name'), { target: { value: '   ' } });
    expect(button).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Group Name'), { target: { value: '  Prod ' } });
    fireEvent.click(button);
    expect(onConfirm).toHaveBeenCalledWith('Prod');
    expect(onClose).toHaveBeenCalled();
  });
});

describe('connection groups', () => {
  const sql: ConnectionProfile[] = [
    { id: '1', name: 'a', group: ' Prod ' },
    { id: '2', name: 'b', group: 'Prod' },
    { name: 'c', group: 'Prod' },
    { id: '4', name: 'd' },
    { id: '5', name: 'e', group: 'Dev' },
  ];

  it('derives groups: custom first, trimmed, empty groups kept', () => {
    const all = computeAllGroups(['Empty', 'Dev'], sql);
    expect(all).toEqual(['Empty', 'Dev', 'Prod']);
    const { groupsMap, ungrouped } = groupProfiles(all, sql.slice(0, 4));
    expect(groupsMap.Empty).toEqual([]);
    expect(groupsMap.Prod.map((p) => p.name)).toEqual(['a', 'b', 'c']);
    expect(ungrouped.map((p) => p.name)).toEqual(['d']);
  });

  function setup(connections: ConnectionProfile[] = sql) {
    const saves: ConnectionProfile[] = [];
    const deletions: string[] = [];
    const options = {
      connections,
      filteredConnections: sql,
      sqlConnections: sql,
      onSaveConnection: vi.fn(async (p: ConnectionProfile) => {
        saves.push(p);
      }),
      onDeleteConnection: vi.fn(),
      onDeleteConnectionNow: vi.fn(async (p: { id: string }) => {
        deletions.push(p.id);
      }),
      onOpenNewConnection: vi.fn(),
    };
    const hook = renderHook(() => useConnectionGroups(options));
    return { hook, saves, deletions, options };
  }

  it('deletes every member with an id after one dangerous confirmation', async () => {
    const { hook, deletions, options } = setup();
    act(() => hook.result.current.actions.handleDeleteGroup('Prod'));
    expect(ui.showConfirm).toHaveBeenCalledTimes(1);
    const request = ui.showConfirm.mock.calls[0][0];
    expect(request).toMatchObject({ title: 'Delete Group "Prod"', confirmLabel: 'Delete All', isDanger: true });
    expect(request.message).toBe('Are you sure you want to delete group "Prod" and all 3 connection(s) within it?');
    expect(deletions).toEqual([]);
    await act(async () => {
      await request.onConfirm();
    });
    expect(deletions).toEqual(['1', '2']);
    expect(options.onDeleteConnection).not.toHaveBeenCalled();
    expect(ui.showToast).toHaveBeenCalledWith('Group "Prod" deleted', 'info');
  });

  it('renames every member, and does nothing for the same name', async () => {
    const { hook, saves } = setup();
    act(() => hook.result.current.actions.handleRenameGroup('Prod'));
    expect(hook.result.current.actions.groupModal).toMatchObject({
      title: 'Rename Group "Prod"',
      initialValue: 'Prod',
      confirmLabel: 'Rename',
    });
    await act(async () => {
      await hook.result.current.actions.groupModal!.onConfirm('Prod');
    });
    expect(saves).toEqual([]);
    await act(async () => {
      await hook.result.current.actions.groupModal!.onConfirm('Live');
    });
    expect(saves.map((p) => [p.name, p.group])).toEqual([
      ['a', 'Live'],
      ['b', 'Live'],
      ['c', 'Live'],
    ]);
    expect(ui.showToast).toHaveBeenCalledWith('Group renamed to "Live"', 'success');
  });

  it('rename, ungroup and delete reach the SSH entries of the group too', async () => {
    const box: ConnectionProfile = { id: 's9', name: 'Box', type: 'ssh', isSshOnly: true, group: 'Prod' };
    const { hook, saves, deletions } = setup([...sql, box]);
    act(() => hook.result.current.actions.handleRenameGroup('Prod'));
    await act(async () => {
      await hook.result.current.actions.groupModal!.onConfirm('Live');
    });
    expect(saves.map((p) => [p.name, p.group])).toEqual([
      ['a', 'Live'],
      ['b', 'Live'],
      ['c', 'Live'],
      ['Box', 'Live'],
    ]);
    saves.length = 0;
    await act(async () => {
      await hook.result.current.actions.handleUngroupAll('Prod');
    });
    expect(saves.map((p) => p.name)).toEqual(['a', 'b', 'c', 'Box']);
    expect(ui.showToast).toHaveBeenLastCalledWith('Ungrouped 4 connection(s)', 'info');
    act(() => hook.result.current.actions.handleDeleteGroup('Prod'));
    const request = ui.showConfirm.mock.calls[0][0];
    expect(request.message).toBe('Are you sure you want to delete group "Prod" and all 4 connection(s) within it?');
    await act(async () => {
      await request.onConfirm();
    });
    expect(deletions).toEqual(['1', '2', 's9']);
  });

  it('moves, ungroups and creates groups', async () => {
    const { hook, saves } = setup();
    await act(async () => {
      await hook.result.current.actions.handleMoveConnToGroup(sql[3], 'Dev');
    });
    await act(async () => {
      await hook.result.current.actions.handleMoveConnToGroup(sql[0], '');
    });
    expect(saves.map((p) => p.group)).toEqual(['Dev', '']);
    expect(ui.showToast.mock.calls.map((c) => c[0])).toEqual(['Moved to "Dev"', 'Removed from group']);
    await act(async () => {
      await hook.result.current.actions.handleUngroupAll('Dev');
    });
    expect(ui.showToast).toHaveBeenLastCalledWith('Ungrouped 1 connection(s)', 'info');
    act(() => hook.result.current.actions.openCreateGroupModal());
    act(() => {
      void hook.result.current.actions.groupModal!.onConfirm('Fresh');
    });
    expect(hook.result.current.layout.allGroups[0]).toBe('Fresh');
    expect(hook.result.current.layout.groupsMap.Fresh).toEqual([]);
    act(() => hook.result.current.layout.toggleGroup('Fresh'));
    expect(hook.result.current.layout.collapsedGroups.has('Fresh')).toBe(true);
  });
});
