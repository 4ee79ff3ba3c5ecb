import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, test, vi } from 'vitest';
import App from './App';
import { backendApi } from '../core';

// The connection list talks to the service; here it is a fixed, loaded list (one array, as the real hook keeps).
const LIST = [
  { id: 'c1', name: 'Local' },
  { id: 's1', name: 'Box', type: 'ssh' },
];
vi.mock('./deps', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./deps')>()),
  isSshServerEntry: (p: { type?: string } | null) => p?.type === 'ssh',
  useConnections: () => {
    const [activeConnection, setActiveConnection] = useState<unknown>({
      id: 'c1',
      name: 'Local',
      host: '127.0.0.1',
      port: 3306,
    });
    const [activeDatabase, setActiveDatabase] = useState('shop');
    const [selectedTableName, setSelectedTableName] = useState('');
    const noop = () => {};
    return {
      list: {
        connections: LIST,
        setConnections: noop,
        connectionsLoaded: true,
        listProblem: null,
        loadConnections: async () => {},
        handleSaveConnection: async () => true,
      },
      context: {
        activeConnection,
        setActiveConnection,
        databases: ['shop'],
        setDatabases: noop,
        activeDatabase,
        setActiveDatabase,
        leaveIfActive: () => false,
      },
      objects: {
        schemaObjects: { tables: [], views: [], functions: [], procedures: [] },
        loadingObjects: false,
        selectedTableName,
        setSelectedTableName,
        fetchSchemaObjects: async () => {},
        clearObjects: noop,
      },
      deletion: {
        connToDelete: null,
        setConnToDelete: noop,
        deletingConn: false,
        handleDeleteConnection: noop,
        handleConfirmDeleteConnection: async () => {},
        deleteConnectionNow: async () => {},
      },
    };
  },
}));

// Panels of other areas are not what these tests look at; the sidebar and the dialogs are probes that show
// what the root hands them and let a test call their callbacks.
type Probe = Record<string, unknown> & { isOpen?: boolean };
vi.mock('./panels', () => ({
  panels: {},
  sidebarPanel: (p: {
    onEditConnection: (c: unknown) => void;
    onSelectTable: (t: string) => void;
    onOpenTableDesigner: (t: string, db: string) => void;
  }) => (
    <div>
      <button onClick={() => p.onSelectTable('people')}>select people</button>
      <button onClick={() => p.onOpenTableDesigner('orders', 'shop')}>design orders</button>
      <button onClick={() => p.onEditConnection({ id: 's1', name: 'Box', type: 'ssh' })}>edit ssh entry</button>
      <button
        onClick={() => p.onEditConnection({ id: 'c9', name: 'Tunnel', type: 'mysql', useSsh: true, database: '' })}
      >
        edit tunnel
      </button>
    </div>
  ),
}));
vi.mock('./dialogs/dialogRegistry', () => {
  const probe = (name: string, call?: (p: Probe) => void) => (p: Probe) =>
    p.isOpen ? (
      <div data-testid={name} data-editing={JSON.stringify(p.connection ?? p.server ?? null)}>
        {call && <button onClick={() => call(p)}>{`finish ${name}`}</button>}
      </div>
    ) : null;
  const restored = [
    { id: 'r1', name: 'Restored A' },
    { id: 'r2', name: 'Restored B' },
  ];
  return {
    dialogs: {
      ConnectionDialog: probe('ConnectionDialog'),
      SshServerDialog: probe('SshServerDialog'),
      ConnectionBackupDialog: probe('ConnectionBackupDialog', (p) =>
        (p.onConnectionsUpdated as (l: unknown) => void)(restored),
      ),
      NavicatMigrationDialog: probe('NavicatMigrationDialog', (p) =>
        (p.onImportSuccess as (l: unknown) => void)(restored),
      ),
    },
  };
});

function seen() {
  localStorage.setItem('zorva_onboarding_seen', '1');
}

describe('workspace root', () => {
  test('the DDL inspector leaves on non-database tabs and comes back with its collapsed state', () => {
    seen();
    render(<App />);
    expect(screen.getByTestId('ddl-inspector')).toBeInTheDocument();
    fireEvent.click(screen.getByTitle('Hide Inspector'));
    expect(screen.getByTestId('ddl-inspector-collapsed')).toBeInTheDocument();
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }));
    });
    const input = screen.getByLabelText('Command', { exact: true });
    fireEvent.change(input, { target: { value: 'terminal' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getByRole('tab', { selected: true })).toHaveTextContent('Terminal: Local');
    expect(screen.queryByTestId('ddl-inspector-collapsed')).toBeNull();
    expect(screen.queryByTestId('ddl-inspector')).toBeNull();
    expect(screen.getByTitle('Toggle DDL Inspector')).toHaveAttribute('aria-pressed', 'false');
    fireEvent.click(screen.getByRole('tab', { name: /Objects/ }));
    expect(screen.getByTestId('ddl-inspector-collapsed')).toBeInTheDocument();
  });

  test('the DDL inspector shows the table of a designer in front, and the selected table again behind it', async () => {
    seen();
    const structure = vi
      .spyOn(backendApi, 'getTableStructure')
      .mockImplementation(async (_c, _d, table) => ({ success: true, ddl: `CREATE TABLE \`${table}\` (id int)` }));
    render(<App />);
    const inspector = () => screen.getByTestId('ddl-inspector');
    fireEvent.click(screen.getByText('select people'));
    await waitFor(() => expect(inspector()).toHaveTextContent('CREATE TABLE `people`'));
    fireEvent.click(screen.getByText('design orders'));
    expect(screen.getByRole('tab', { selected: true })).toHaveTextContent('orders');
    await waitFor(() => expect(inspector()).toHaveTextContent('(`orders`)'));
    expect(inspector()).not.toHaveTextContent('people');
    expect(structure).toHaveBeenLastCalledWith(expect.objectContaining({ id: 'c1' }), 'shop', 'orders');
    fireEvent.click(screen.getByRole('tab', { name: /Objects/ }));
    await waitFor(() => expect(inspector()).toHaveTextContent('(`people`)'));
    structure.mockRestore();
  });

  test('a dialog that is not built yet says so when opened and closes again', () => {
    seen();
    render(<App />);
    fireEvent.click(screen.getByRole('button', { name: 'Tools' }));
    fireEvent.click(screen.getByText('Scheduled Backup (Cron)'));
    expect(screen.getByTestId('dialog-not-built')).toHaveTextContent('Scheduled backup is not built yet');
    fireEvent.click(screen.getByText('Close', { selector: 'button' }));
    expect(screen.queryByTestId('dialog-not-built')).toBeNull();
  });

  test('the toolbar REST API button opens one API client tab however often it is pressed', () => {
    seen();
    render(<App />);
    fireEvent.click(screen.getByRole('button', { name: 'REST API' }));
    fireEvent.click(screen.getByRole('button', { name: 'REST API' }));
    expect(screen.getAllByRole('tab').map((t) => t.getAttribute('title'))).toEqual(['Objects', 'REST API Client']);
  });
});

describe('dialogs wired by the root', () => {
  const pill = () => screen.getByTestId('connection-pill').textContent;

  test.each([
    ['edit ssh entry', 'SshServerDialog', 's1'],
    ['edit tunnel', 'ConnectionDialog', 'c9'],
  ])('%s opens the %s with the profile', (button, dialog, id) => {
    seen();
    render(<App />);
    fireEvent.click(screen.getByText(button));
    expect(JSON.parse(screen.getByTestId(dialog).dataset.editing!).id).toBe(id);
  });

  test('a restored backup keeps the active connection; a Navicat import makes the last profile active', () => {
    seen();
    render(<App />);
    expect(pill()).toContain('Local');
    fireEvent.click(screen.getByRole('button', { name: 'Tools' }));
    fireEvent.click(screen.getByText('Backup Connections (.json)'));
    fireEvent.click(screen.getByText('finish ConnectionBackupDialog'));
    expect(pill()).toContain('Local');
    fireEvent.click(screen.getByRole('button', { name: 'Tools' }));
    fireEvent.click(screen.getByText('Migrate Navicat (.ncx)'));
    fireEvent.click(screen.getByText('finish NavicatMigrationDialog'));
    expect(pill()).toContain('Restored B');
  });
});

describe('bootstrap', () => {
  test('a page without the root container fails with a clear error', async () => {
    vi.resetModules();
    await expect(import('../main')).rejects.toThrow('Root element #root not found');
  });
});
