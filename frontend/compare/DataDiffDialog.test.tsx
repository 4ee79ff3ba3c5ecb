import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const ui = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../core/ui', () => ui);
const api = vi.hoisted(() => ({
  getDatabases: vi.fn(),
  getSchemaObjects: vi.fn(),
  getTableStructure: vi.fn(),
  executeQuery: vi.fn(),
}));
vi.mock('../core/api', () => ({ backendApi: api }));

import DataDiffDialog from './DataDiffDialog';

const A = { id: 'a', name: 'Local', type: 'sqlite' };
const B = { id: 'b', name: 'Remote', type: 'postgres' };

beforeEach(() => {
  for (const fn of [...Object.values(ui), ...Object.values(api)]) fn.mockReset();
  api.getDatabases.mockImplementation(async (p: { id: string }) => ({
    success: true,
    databases: p.id === 'a' ? ['main'] : ['public'],
  }));
  api.getSchemaObjects.mockResolvedValue({ success: true, tables: [{ name: 'people' }] });
  api.getTableStructure.mockResolvedValue({
    success: true,
    columns: [{ name: 'id', primaryKey: true }, { name: 'v' }],
  });
});

async function ready(onOpenSyncSql = vi.fn()) {
  render(
    <DataDiffDialog
      isOpen
      onClose={vi.fn()}
      connections={[A, B]}
      activeConnection={A}
      activeDatabase="main"
      activeTable="people"
      onOpenSyncSql={onOpenSyncSql}
    />,
  );
  fireEvent.change(screen.getByLabelText('Target (To Sync) connection'), { target: { value: 'b' } });
  await waitFor(() => expect(screen.getByLabelText('Target (To Sync) table')).toHaveValue('people'));
  await waitFor(() => expect(screen.getByLabelText('Target (To Sync) database')).toHaveValue('public'));
  return onOpenSyncSql;
}

describe('DataDiffDialog', () => {
  it('a failed target read stops the comparison instead of counting every source row as missing', async () => {
    await ready();
    api.executeQuery.mockImplementation(async (p: { id: string }) =>
      p.id === 'a'
        ? { success: true, rows: [{ id: 1, v: 'x' }] }
        : { success: false, error: 'relation "people" does not exist' },
    );
    fireEvent.click(screen.getByText('Compare'));
    await waitFor(() =>
      expect(ui.showToast).toHaveBeenCalledWith(
        'Diff comparison failed: Target rows: relation "people" does not exist',
        'error',
      ),
    );
    expect(screen.queryByText('Open in Query Tab')).toBeNull();
  });

  it('opens the statements on the target connection and database, escaped for its engine', async () => {
    const open = await ready();
    api.executeQuery.mockImplementation(async (p: { id: string }) => ({
      success: true,
      rows: p.id === 'a' ? [{ id: 1, v: 'C:\\x\\' }] : [],
    }));
    fireEvent.click(screen.getByText('Compare'));
    fireEvent.click(await screen.findByText('Open in Query Tab'));
    expect(open).toHaveBeenCalledWith("INSERT INTO `public`.`people` (`id`, `v`) VALUES ('1', 'C:\\x\\');", {
      connection: B,
      database: 'public',
    });
  });
});
