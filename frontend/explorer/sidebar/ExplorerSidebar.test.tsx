import { useState } from 'react';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { ConnectionProfile } from '../deps';
import { describe, expect, test, vi } from 'vitest';
import { ExplorerSidebar, type ExplorerSidebarProps } from './ExplorerSidebar';
import { fakeApi } from '../state/testFakes';
import { clampSidebarWidth, placeMenu } from '../tree/searchRule';

const shop = { id: 'c1', name: 'Shop', type: 'mysql', host: 'db.local' };
const crm = { id: 'c2', name: 'CRM', type: 'mysql', host: 'crm.local', group: 'Work' };
const ssh = { id: 's1', name: 'Box', type: 'ssh', sshHost: 'box', sshUsername: 'ops' };

function renderSidebar(tables: string[], extra: Partial<ExplorerSidebarProps> = {}) {
  const api = fakeApi({
    getDatabases: async () => ({ success: true, databases: ['main', 'other'] }),
    getSchemaObjects: async (_c: unknown, db: string) => ({
      success: true,
      tables: db === 'main' ? tables.map((name) => ({ name })) : [],
    }),
  });
  const cb = {
    onSelectConnection: vi.fn(),
    onSelectDatabase: vi.fn(),
    onSelectTable: vi.fn(),
    onOpenTableData: vi.fn(),
    onNewQuery: vi.fn(),
  };
  // The root's active connection and database, as the shell keeps them; opening records what was active then.
  const opened: string[] = [];
  function Root() {
    const [conn, setConn] = useState<ConnectionProfile | null>(null);
    const [db, setDb] = useState('');
    return (
      <ExplorerSidebar
        connections={[shop, crm, ssh]}
        activeConnection={conn}
        activeDatabase={db}
        api={api}
        {...cb}
        onSelectConnection={(c) => {
          cb.onSelectConnection(c);
          setConn(c);
        }}
        onSelectDatabase={(d) => {
          cb.onSelectDatabase(d);
          setDb(d);
        }}
        onOpenTableData={(t, d) => {
          cb.onOpenTableData(t, d);
          opened.push(`${conn?.name}/${db}/${t}`);
        }}
        onNewQuery={(d, sql) => {
          cb.onNewQuery(d, sql);
          opened.push(`${conn?.name}/${db}/query`);
        }}
        {...extra}
      />
    );
  }
  const utils = render(<Root />);
  return { ...utils, cb, api, opened };
}

async function openMain() {
  const conn = screen.getAllByTestId('tree-connection').find((n) => n.dataset.connName === 'Shop')!;
  await act(async () => {
    fireEvent.doubleClick(within(conn).getByText('Shop'));
  });
  await act(async () => {
    fireEvent.doubleClick(screen.getAllByTestId('tree-database-name').find((n) => n.textContent === 'main')!);
  });
}

describe('sidebar search and lists', () => {
  test('a loaded table name keeps its connection; the Tables count reads shown/all; tab badges count everything', async () => {
    renderSidebar(['orders', 'users', 'order_items']);
    await openMain();
    expect(screen.getByTestId('folder-tables-count')).toHaveTextContent('3');
    fireEvent.change(screen.getByTestId('sidebar-search'), { target: { value: 'ORDER' } });
    const names = screen.getAllByTestId('tree-connection').map((n) => n.dataset.connName);
    expect(names).toEqual(['Shop']);
    expect(screen.getByTestId('folder-tables-count')).toHaveTextContent('2/3');
    expect(screen.getByTestId('sidebar-tab-sql')).toHaveTextContent('2');
    expect(screen.getByText('SQL DATABASES (1)')).toBeInTheDocument();
    // the group whose only entry was filtered out still shows, empty
    expect(screen.getByText('Empty group (right-click to add connection)')).toBeInTheDocument();
  });

  test('profiles go to the Databases or SSH list by the rule that picks their edit dialog', () => {
    // No engine named, SSH on, no database, the SSH host is the host: an SSH server entry.
    const jump = { id: 'j1', name: 'Jump', host: 'jump.local', sshHost: 'jump.local', useSsh: true, database: '' };
    // A database engine through an SSH tunnel stays a database connection.
    const tunnel = { id: 'c3', name: 'Tunnel', type: 'mysql', host: 'db', sshHost: 'db', useSsh: true, port: 22 };
    renderSidebar([], { connections: [shop, crm, ssh, jump, tunnel] });
    expect(screen.getByTestId('sidebar-tab-sql')).toHaveTextContent('3');
    expect(screen.getByTestId('sidebar-tab-ssh')).toHaveTextContent('2');
    const names = screen.getAllByTestId('tree-connection').map((n) => n.dataset.connName);
    expect(names).toEqual(expect.arrayContaining(['Shop', 'CRM', 'Tunnel']));
    expect(names).not.toContain('Jump');
  });

  test.each([
    ['no service, nothing listed', [], 'The ZorvaSQL service could not be started: Permission denied', false],
    ['nothing saved', [], null, true],
    ['listed while the keyring is locked', [shop], 'Waiting for the desktop keyring', false],
  ])('the list says why it cannot show connections: %s', (_name, connections, problem, empty) => {
    renderSidebar([], { connections, listProblem: problem });
    if (problem) expect(screen.getByRole('alert')).toHaveTextContent(problem);
    else expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('No connections found') !== null).toBe(empty);
    expect(screen.queryAllByTestId('tree-connection')).toHaveLength(connections.length);
  });

  test('a table of a database the tree has not loaded is not found', async () => {
    renderSidebar(['orders']);
    fireEvent.change(screen.getByTestId('sidebar-search'), { target: { value: 'orders' } });
    expect(screen.queryAllByTestId('tree-connection')).toHaveLength(0);
  });

  test.each([
    [5, false],
    [6, true],
  ])('%i tables → filter box %s', async (n, box) => {
    renderSidebar(Array.from({ length: n }, (_, i) => `t${i}`));
    await openMain();
    expect(!!screen.queryByTestId('table-filter')).toBe(box);
  });

  test('the node rule: a table opens on its own connection and database, also when another one was active', async () => {
    const { opened } = renderSidebar(['orders']);
    await openMain();
    // make CRM active, then open a table of Shop in one step
    const crmNode = screen.getAllByTestId('tree-connection').find((n) => n.dataset.connName === 'CRM')!;
    fireEvent.click(within(crmNode).getByText('CRM'));
    await act(async () => {
      fireEvent.doubleClick(screen.getByText('orders'));
    });
    expect(opened).toEqual(['Shop/main/orders']);
  });

  test('a right-click on a second node closes the first menu; Generate SQL goes to a query on the node', async () => {
    const { cb } = renderSidebar(['or`ders']);
    await openMain();
    fireEvent.contextMenu(screen.getAllByTestId('tree-database-name')[0]);
    expect(screen.getByTestId('database-menu')).toBeInTheDocument();
    fireEvent.contextMenu(screen.getByText('or`ders'));
    expect(screen.queryByTestId('database-menu')).toBeNull();
    fireEvent.mouseEnter(screen.getByText('Generate SQL'));
    fireEvent.click(screen.getByText('SELECT Statement'));
    expect(cb.onNewQuery).toHaveBeenCalledWith('main', 'SELECT * FROM `main`.`or``ders` LIMIT 100;');
    expect(screen.queryByTestId('table-menu')).toBeNull();
  });
});

describe('geometry', () => {
  test.each([
    [100, 180],
    [180, 180],
    [300, 300],
    [550, 550],
    [900, 550],
  ])('drag to %i → width %i', (x, w) => {
    expect(clampSidebarWidth(x)).toBe(w);
  });
  test('table menu near the bottom-right corner sits 420 px above the bottom and 220 px left of the right edge', () => {
    expect(placeMenu(1270, 790, 220, 420, 1280, 800)).toEqual({ left: 1060, top: 380 });
    expect(placeMenu(2, 3, 220, 420, 1280, 800)).toEqual({ left: 10, top: 10 });
  });
});

describe('tree rows as a screen reader meets them', () => {
  const place = (row: HTMLElement) => [row.getAttribute('aria-posinset'), row.getAttribute('aria-setsize')].join('/');

  test('each row is named by what it is, never by the controls inside it, and says where it stands', async () => {
    const pg = { ...shop, type: 'postgres', environment: 'production' };
    renderSidebar(['orders', 'users'], { connections: [pg, crm, ssh] });
    await openMain();
    const rows: [RegExp, string][] = [
      [/^Work\s*1$/, '1/2'],
      [/^CRM$/, '1/1'],
      [/^Shop\s*POSTGRES\s*PROD$/, '2/2'],
      [/^main$/, '1/2'],
      [/^other$/, '2/2'],
      [/^Tables\s*2$/, '1/5'],
      [/^Queries\s*0$/, '5/5'],
    ];
    for (const [name, at] of rows) expect(place(screen.getByRole('treeitem', { name })), String(name)).toBe(at);
    // The chevron's action is what aria-expanded already says; the "+" buttons are controls of their own.
    expect(screen.queryByRole('treeitem', { name: /Expand|Collapse|New Table|New Query/ })).toBeNull();
  });

  test('a windowed folder of 300 tables: each drawn row counts its place in the whole list, also after a scroll', async () => {
    const names = Array.from({ length: 300 }, (_, i) => `t${String(i).padStart(3, '0')}`);
    renderSidebar(names);
    await openMain();
    const folder = screen.getByRole('treeitem', { name: /^Tables\s*300$/ });
    if (folder.getAttribute('aria-expanded') !== 'true')
      await act(async () => {
        fireEvent.click(folder);
      });
    const tablesAt = () => screen.getAllByTestId('tree-table').map((r) => [r.dataset.tableName, place(r)].join(' '));
    const expected = (first: number, n: number) =>
      names.slice(first, first + n).map((t, i) => `${t} ${first + i + 1}/300`);
    const before = tablesAt();
    expect(before.length).toBeLessThan(300);
    expect(before).toEqual(expected(0, before.length));

    const box = screen.getByTestId('tables-window');
    await act(async () => {
      box.scrollTop = 150 * 22;
      fireEvent.scroll(box);
      await new Promise((done) => requestAnimationFrame(() => done(null)));
    });
    const after = tablesAt();
    const first = names.indexOf(after[0].split(' ')[0]);
    expect(first).toBeGreaterThan(100);
    expect(after).toEqual(expected(first, after.length));

    // A filter narrows the set the places count in.
    fireEvent.change(screen.getByTestId('table-filter'), { target: { value: 't29' } });
    expect(tablesAt()).toEqual(names.slice(290).map((t, i) => `${t} ${i + 1}/10`));
    expect(screen.getByRole('treeitem', { name: /^Tables\s*10\/300$/ })).toBeInTheDocument();
  });
});
