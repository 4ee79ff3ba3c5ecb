import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const ui = vi.hoisted(() => ({ showToast: vi.fn(), showConfirm: vi.fn() }));
vi.mock('../core/ui', () => ui);
const api = vi.hoisted(() => ({ restoreConnections: vi.fn(), migrateNavicat: vi.fn() }));
vi.mock('../core/api', () => ({ backendApi: api }));
const save = vi.hoisted(() => ({ pickSaveTarget: vi.fn() }));
vi.mock('../core/helpers', () => save);

import { ConnectionBackupDialog } from './backup/ConnectionBackupDialog';
import { NavicatMigrationDialog } from './NavicatMigrationDialog';

beforeEach(() => {
  for (const m of [ui, api, save]) for (const fn of Object.values(m)) fn.mockReset();
});

const SAVED = [
  { id: 'a', name: 'Shop', type: 'postgresql', host: 'db', password: 'pw' },
  { id: 'b', name: 'Box', type: 'ssh', isSshOnly: true },
];

function loadFile(testId: string, text: string, name: string) {
  const file = new File([text], name, { type: 'application/json' });
  fireEvent.change(screen.getByTestId(testId), { target: { files: [file] } });
}

describe('ConnectionBackupDialog', () => {
  function renderDialog() {
    const onClose = vi.fn();
    const onConnectionsUpdated = vi.fn();
    const view = render(
      <ConnectionBackupDialog
        isOpen
        connections={SAVED}
        onClose={onClose}
        onConnectionsUpdated={onConnectionsUpdated}
      />,
    );
    return { onClose, onConnectionsUpdated, view };
  }

  it('lists every profile selected with its kind badge, and exports without secrets', async () => {
    let written = '';
    save.pickSaveTarget.mockResolvedValue({
      filename: 'x',
      writeText: async (t: string) => {
        written = t;
      },
    });
    const { onClose } = renderDialog();
    expect(screen.getByText('PostgreSQL')).toBeInTheDocument();
    expect(screen.getByText('SSH / SFTP')).toBeInTheDocument();
    expect(screen.getByText('2 of 2 profile(s) selected')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Export 2 Profile(s)' }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(save.pickSaveTarget.mock.calls[0][0]).toMatch(/^zorvasql_connections_backup_\d{4}-\d\d-\d\d\.json$/);
    expect(JSON.parse(written).connections[0].password).toBeUndefined();
    expect(ui.showToast).toHaveBeenCalledWith('Exported 2 connections successfully!', 'success');
  });

  it('does nothing when the save is cancelled; Select All keeps only the matches', async () => {
    save.pickSaveTarget.mockResolvedValue(null);
    const { onClose } = renderDialog();
    fireEvent.change(screen.getByPlaceholderText('Search connection profiles...'), { target: { value: 'box' } });
    fireEvent.click(screen.getByRole('button', { name: 'Select All' }));
    expect(screen.getByText('1 of 2 profile(s) selected')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Export 1 Profile(s)' }));
    await vi.waitFor(() => expect(save.pickSaveTarget).toHaveBeenCalled());
    expect(onClose).not.toHaveBeenCalled();
    expect(ui.showToast).not.toHaveBeenCalled();
  });

  it('restores by merge at once, and by replace only after a dangerous confirmation', async () => {
    api.restoreConnections.mockResolvedValue({ success: true, connections: [{ id: 'r', name: 'R' }] });
    const { onConnectionsUpdated } = renderDialog();
    fireEvent.click(screen.getByRole('tab', { name: 'Import / Restore' }));
    loadFile('backup-file-input', '[{"name":"R"},{"id":"q"}]', 'b.json');
    await screen.findByText('Verified Backup: 2 Connection Profile(s) Found');
    fireEvent.click(screen.getByLabelText(/Replace All Connections/));
    fireEvent.click(screen.getByRole('button', { name: 'Restore 2 Profile(s)' }));
    expect(api.restoreConnections).not.toHaveBeenCalled();
    const request = ui.showConfirm.mock.calls[0][0];
    expect(request.isDanger).toBe(true);
    await act(async () => {
      await request.onConfirm();
    });
    expect(api.restoreConnections).toHaveBeenCalledWith(expect.any(Array), 'replace');
    expect(api.restoreConnections.mock.calls[0][0][1]).toMatchObject({ id: 'q', name: 'Restored Connection 2' });
    expect(onConnectionsUpdated).toHaveBeenCalledWith([{ id: 'r', name: 'R' }]);
    expect(ui.showToast).toHaveBeenCalledWith('Successfully restored 2 connections!', 'success');
  });

  it.each([
    ['{"connections": []}', 'Backup file contains 0 connections.'],
    ['not json', 'Invalid JSON format in the selected backup file.'],
  ])('shows the parse error of %s', async (text, message) => {
    renderDialog();
    fireEvent.click(screen.getByRole('tab', { name: 'Import / Restore' }));
    loadFile('backup-file-input', text, 'b.json');
    expect((await screen.findByRole('alert')).textContent).toBe(message);
    expect(screen.getByRole('button', { name: 'Restore 0 Profile(s)' })).toBeDisabled();
  });

  it('reports a restore the service refused', async () => {
    api.restoreConnections.mockResolvedValue({ success: false });
    const { onClose } = renderDialog();
    fireEvent.click(screen.getByRole('tab', { name: 'Import / Restore' }));
    loadFile('backup-file-input', '[{"id":"x"}]', 'b.json');
    await screen.findByText('1 profile(s) ready');
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fireEvent.click(screen.getByRole('button', { name: 'Restore 1 Profile(s)' }));
    await vi.waitFor(() =>
      expect(ui.showToast).toHaveBeenCalledWith('Import failed: Failed to restore connections to server.', 'error'),
    );
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('NavicatMigrationDialog', () => {
  it('keeps the import button off for blank text', () => {
    render(<NavicatMigrationDialog isOpen onClose={vi.fn()} onImportSuccess={vi.fn()} />);
    fireEvent.change(screen.getByLabelText(/Atau Paste/), { target: { value: '  \n ' } });
    expect(screen.getByRole('button', { name: 'Import ke ZorvaSQL' })).toBeDisabled();
    expect(api.migrateNavicat).not.toHaveBeenCalled();
  });

  it.each([
    [{}, 'Gagal memigrasi koneksi Navicat.'],
    [
      { success: false, error: 'Invalid Navicat XML at line 1: mismatched tag' },
      'Invalid Navicat XML at line 1: mismatched tag',
    ],
  ])('shows the failure of %j, and a reopened dialog is empty', async (reply, message) => {
    api.migrateNavicat.mockResolvedValue(reply);
    const props = { onClose: vi.fn(), onImportSuccess: vi.fn() };
    const { rerender } = render(<NavicatMigrationDialog isOpen {...props} />);
    loadFile('navicat-file-input', '<Connections/>', 'x.ncx');
    await screen.findByText('x.ncx');
    // The file's text arrives after its name: wait for it before importing.
    await waitFor(() =>
      expect((screen.getByLabelText(/Atau Paste/) as HTMLTextAreaElement).value).toBe('<Connections/>'),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Import ke ZorvaSQL' }));
    expect((await screen.findByRole('alert')).textContent).toBe(message);
    expect(api.migrateNavicat).toHaveBeenCalledWith('<Connections/>');
    rerender(<NavicatMigrationDialog isOpen={false} {...props} />);
    rerender(<NavicatMigrationDialog isOpen {...props} />);
    expect(screen.queryByRole('alert')).toBeNull();
    expect((screen.getByLabelText(/Atau Paste/) as HTMLTextAreaElement).value).toBe('');
  });

  it('shows the count at once and hands the list on 1.2 s later', async () => {
    vi.useFakeTimers();
    try {
      const list = [{ id: 'n1', name: 'From Navicat' }];
      api.migrateNavicat.mockResolvedValue({
        success: true,
        importedCount: 1,
        connections: list,
        warnings: ['Passwords were not imported'],
      });
      const onImportSuccess = vi.fn();
      const onClose = vi.fn();
      render(<NavicatMigrationDialog isOpen onClose={onClose} onImportSuccess={onImportSuccess} />);
      fireEvent.change(screen.getByLabelText(/Atau Paste/), { target: { value: '<Connections/>' } });
      await act(async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Import ke ZorvaSQL' }));
      });
      expect(screen.getByRole('status').textContent).toContain('Berhasil mengimpor 1 koneksi Navicat!');
      expect(screen.getByRole('status').textContent).toContain('Passwords were not imported');
      act(() => {
        vi.advanceTimersByTime(1199);
      });
      expect(onImportSuccess).not.toHaveBeenCalled();
      act(() => {
        vi.advanceTimersByTime(1);
      });
      expect(onImportSuccess).toHaveBeenCalledWith(list);
      expect(onClose).toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['Batal', () => fireEvent.click(screen.getByRole('button', { name: 'Batal' }))],
    ['Escape', () => fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' })],
  ])('closed by %s within the pause, it still hands the list over once', async (_l, closeIt) => {
    vi.useFakeTimers();
    try {
      const list = [{ id: 'n1', name: 'From Navicat' }];
      api.migrateNavicat.mockResolvedValue({ success: true, importedCount: 1, connections: list });
      const onImportSuccess = vi.fn();
      const onClose = vi.fn();
      const { rerender } = render(
        <NavicatMigrationDialog isOpen onClose={onClose} onImportSuccess={onImportSuccess} />,
      );
      fireEvent.change(screen.getByLabelText(/Atau Paste/), { target: { value: '<Connections/>' } });
      await act(async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Import ke ZorvaSQL' }));
      });
      act(() => {
        vi.advanceTimersByTime(300);
      });
      act(closeIt);
      expect(onImportSuccess).toHaveBeenCalledWith(list);
      expect(onClose).toHaveBeenCalledTimes(1);
      rerender(<NavicatMigrationDialog isOpen={false} onClose={onClose} onImportSuccess={onImportSuccess} />);
      act(() => {
        vi.advanceTimersByTime(2000);
      });
      expect(onImportSuccess).toHaveBeenCalledTimes(1);
      expect(onClose).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
