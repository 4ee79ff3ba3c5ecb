import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const ui = vi.hoisted(() => ({
  showToast: vi.fn(),
  showConfirm: vi.fn(),
  showError: vi.fn(),
  showLoader: vi.fn(),
  hideLoader: vi.fn(),
}));
vi.mock('../core/ui', () => ui);
const api = vi.hoisted(() => ({ getDatabases: vi.fn(), compareDatabaseSchemas: vi.fn(), executeSchemaSync: vi.fn() }));
vi.mock('../core/api', () => ({ backendApi: api }));

import SchemaDiffDialog from './SchemaDiffDialog';

const DEV = { id: 'dev', name: 'Dev', type: 'mysql' };
const PROD = { id: 'prod', name: 'Live', type: 'mysql', environment: 'production' };
const DIFF = {
  differences: [
    {
      id: 'a',
      type: 'ADD_COLUMN',
      table: 't',
      column: 'c',
      sql: 'ALTER TABLE `t` ADD COLUMN `c` int;',
      destructive: false,
    },
    { id: 'b', type: 'DROP_TABLE', table: 'old', sql: 'DROP TABLE `old`;', destructive: true },
  ],
  stats: { totalDiffs: 2, addedColumns: 1, droppedTables: 1 },
};

beforeEach(() => {
  for (const fn of [...Object.values(ui), ...Object.values(api)]) fn.mockReset();
  api.getDatabases.mockImplementation(async (p: { id: string }) => ({
    success: true,
    databases: p.id === 'dev' ? ['app', 'other'] : ['app'],
  }));
  api.compareDatabaseSchemas.mockResolvedValue({ success: true, diff: DIFF });
  api.executeSchemaSync.mockResolvedValue({ success: true, executedCount: 2 });
});

async function compared() {
  const onSyncCompleted = vi.fn();
  render(
    <SchemaDiffDialog
      isOpen
      onClose={vi.fn()}
      connections={[DEV, PROD]}
      activeConnection={DEV}
      activeDatabase="app"
      onSyncCompleted={onSyncCompleted}
    />,
  );
  await waitFor(() => expect(screen.getByLabelText('Target (To Update) database')).toHaveValue('app'));
  fireEvent.click(screen.getByText('Compare Schemas'));
  await screen.findByText('Synchronize Now (1)');
  return onSyncCompleted;
}

describe('SchemaDiffDialog', () => {
  it('sends the selected statements to the compared target after a production confirmation, then compares again', async () => {
    const done = await compared();
    expect(api.compareDatabaseSchemas).toHaveBeenCalledWith(DEV, 'app', PROD, 'app');
    fireEvent.click(screen.getByText('All'));
    fireEvent.click(screen.getByText('Synchronize Now (2)'));
    const request = ui.showConfirm.mock.calls[0][0];
    expect(request).toMatchObject({
      title: 'Confirm Production Schema Sync',
      isDestructive: true,
      confirmLabel: 'Run Synchronization',
    });
    await request.onConfirm();
    expect(api.executeSchemaSync).toHaveBeenCalledWith(PROD, 'app', [
      'ALTER TABLE `t` ADD COLUMN `c` int;',
      'DROP TABLE `old`;',
    ]);
    expect(ui.showToast).toHaveBeenCalledWith(
      'Synchronization complete! 2 statements applied successfully.',
      'success',
    );
    expect(done).toHaveBeenCalled();
    await waitFor(() => expect(api.compareDatabaseSchemas).toHaveBeenCalledTimes(2));
  });

  it('changing a side clears the result, so its statements cannot go to another database', async () => {
    await compared();
    fireEvent.change(screen.getByLabelText('Source (Reference Schema) database'), { target: { value: 'other' } });
    expect(screen.queryByText(/Synchronize Now/)).toBeNull();
    expect(screen.getByText('Ready to compare database structures')).toBeTruthy();
  });

  it('a failed sync keeps the result and shows the service error', async () => {
    api.executeSchemaSync.mockResolvedValue({
      success: false,
      executedCount: 0,
      error: 'Statement 1 of 1 failed: boom',
    });
    await compared();
    fireEvent.click(screen.getByText('Synchronize Now (1)'));
    await ui.showConfirm.mock.calls[0][0].onConfirm();
    expect(ui.showError).toHaveBeenCalledWith('Statement 1 of 1 failed: boom', 'Synchronization Error');
    expect(ui.hideLoader).toHaveBeenCalled();
    expect(screen.getByText('Synchronize Now (1)')).toBeTruthy();
  });
});
