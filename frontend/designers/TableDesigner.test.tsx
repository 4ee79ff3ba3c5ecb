import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({
  getTableStructure: vi.fn(),
  previewCreateTable: vi.fn(),
  previewAlterTable: vi.fn(),
  executeDDL: vi.fn(),
}));
vi.mock('../core/api', () => ({ backendApi: api }));

import TableDesigner from './TableDesigner';

const mysql = { id: 'c1', type: 'mysql', host: 'h' };
const sqlite = { id: 'c2', type: 'sqlite', filePath: '/x.db' };

const structure = {
  success: true,
  columns: [{ id: 'id', name: 'id', type: 'int(11)', dataType: 'int', nullable: false, isPrimaryKey: true }],
  indexes: [{ Key_name: 'PRIMARY', Column_name: 'id', Non_unique: 0 }],
  ddl: 'CREATE TABLE `t` (...)',
};

beforeEach(() => {
  vi.clearAllMocks();
  api.getTableStructure.mockResolvedValue(structure);
  api.previewAlterTable.mockResolvedValue({ success: true, ddl: '-- No changes detected' });
  api.previewCreateTable.mockResolvedValue({ success: true, ddl: 'CREATE TABLE x' });
  api.executeDDL.mockResolvedValue({ success: true });
});

describe('TableDesigner', () => {
  test('a failed preview on Save shows its error and runs nothing', async () => {
    render(<TableDesigner connection={mysql} database="shop" tableName="t" />);
    await screen.findByTestId('table-designer');
    api.previewAlterTable.mockResolvedValue({ success: false, error: "Two columns are named 'a'" });
    fireEvent.click(screen.getByText('Save'));
    expect(await screen.findByTestId('designer-error')).toHaveTextContent("Two columns are named 'a'");
    expect(screen.queryByText('No changes detected.')).toBeNull();
    expect(api.executeDDL).not.toHaveBeenCalled();
  });

  test('no changes: notice and nothing runs; a change runs in the tab database and reloads', async () => {
    const saved = vi.fn();
    render(<TableDesigner connection={sqlite} database="main" tableName="t" onSaveSuccess={saved} />);
    await screen.findByTestId('table-designer');
    fireEvent.click(screen.getByText('Save'));
    expect(await screen.findByText('No changes detected.')).toBeInTheDocument();
    expect(api.executeDDL).not.toHaveBeenCalled();

    fireEvent.change(screen.getByLabelText('Name of field 1'), { target: { value: 'key id' } });
    await waitFor(() => expect(api.previewAlterTable.mock.calls.at(-1)?.[3][0].name).toBe('key id'));
    const last = api.previewAlterTable.mock.calls.at(-1)!;
    expect(last[2][0]).toMatchObject({ id: 'id', name: 'id' }); // the snapshot keeps the original
    expect(last[6]).toEqual({ dialect: 'sqlite' });
    api.previewAlterTable.mockResolvedValue({
      success: true,
      ddl: 'ALTER TABLE `main`.`t` RENAME COLUMN `id` TO `key id`;',
    });
    fireEvent.click(screen.getByText('Save'));
    expect(await screen.findByText('Table structure saved successfully!')).toBeInTheDocument();
    expect(api.executeDDL).toHaveBeenCalledWith(sqlite, 'ALTER TABLE `main`.`t` RENAME COLUMN `id` TO `key id`;', {
      database: 'main',
    });
    expect(api.getTableStructure).toHaveBeenCalledTimes(2);
    expect(saved).toHaveBeenCalledWith('t');
  });

  test('a refused DDL keeps the edits and shows the database error', async () => {
    render(<TableDesigner connection={mysql} database="shop" tableName="t" />);
    await screen.findByTestId('table-designer');
    fireEvent.change(screen.getByLabelText('Name of field 1'), { target: { value: 'n2' } });
    api.previewAlterTable.mockResolvedValue({ success: true, ddl: 'ALTER TABLE x' });
    api.executeDDL.mockResolvedValue({ success: false, error: 'Duplicate column name' });
    fireEvent.click(screen.getByText('Save'));
    expect(await screen.findByTestId('designer-error')).toHaveTextContent('Duplicate column name');
    expect(screen.getByLabelText('Name of field 1')).toHaveValue('n2');
  });

  test('only the reply to the latest preview applies', async () => {
    const replies: ((v: unknown) => void)[] = [];
    api.previewCreateTable.mockImplementation(() => new Promise((resolve) => replies.push(resolve)));
    render(<TableDesigner connection={mysql} database="shop" tableName="new_table" isNew />);
    await screen.findByTestId('table-designer');
    const name = screen.getByLabelText('Table name');
    fireEvent.change(name, { target: { value: 'a' } });
    fireEvent.change(name, { target: { value: 'ab' } });
    fireEvent.click(screen.getByText('SQL Preview'));
    await waitFor(() => expect(replies.length).toBeGreaterThanOrEqual(3));
    await act(async () => {
      replies.at(-1)!({ success: true, ddl: 'CREATE TABLE `shop`.`ab`' });
      replies[0]({ success: true, ddl: 'CREATE TABLE `shop`.`stale`' });
    });
    await waitFor(() => expect(screen.getByTestId('sql-preview')).toHaveTextContent('CREATE TABLE `shop`.`ab`'));
    expect(screen.getByTestId('sql-preview')).not.toHaveTextContent('stale');
    // A new table sends its options with the preview.
    const call = api.previewCreateTable.mock.calls.at(-1)!;
    expect(call[6]).toMatchObject({ collation: 'utf8mb4_unicode_ci', autoIncrementStart: '', tableComment: '' });
  });

  test('the index panel sets the type and method of the selected index, and they reach the DDL preview', async () => {
    render(<TableDesigner connection={mysql} database="shop" tableName="t" />);
    await screen.findByTestId('table-designer');
    fireEvent.click(screen.getByRole('tab', { name: /Indexes/ }));
    // The primary key's type cannot change; its method can.
    expect(screen.getByLabelText('Index Type:')).toBeDisabled();
    expect(screen.getByLabelText('Index Method:')).toBeEnabled();
    fireEvent.click(screen.getByTitle('Add Index'));
    fireEvent.click(screen.getByRole('checkbox', { name: 'id' }));
    fireEvent.change(screen.getByLabelText('Index Type:'), { target: { value: 'UNIQUE' } });
    fireEvent.change(screen.getByLabelText('Index Method:'), { target: { value: 'HASH' } });
    expect(screen.getByLabelText('Index type 2')).toHaveValue('UNIQUE');
    expect(screen.getByLabelText('Index method 2')).toHaveValue('HASH');
    await waitFor(() =>
      expect(api.previewAlterTable.mock.calls.at(-1)?.[5]).toEqual(
        expect.arrayContaining([
          expect.objectContaining({ columns: ['id'], type: 'UNIQUE', method: 'HASH', isUnique: true }),
        ]),
      ),
    );
  });

  test('a field or index reached with Tab chooses its row, and the row actions act on it', async () => {
    api.getTableStructure.mockResolvedValue({
      ...structure,
      columns: [
        ...structure.columns,
        { id: 'a', name: 'a', type: 'int(11)', dataType: 'int', nullable: true, isPrimaryKey: false },
        { id: 'b', name: 'b', type: 'int(11)', dataType: 'int', nullable: true, isPrimaryKey: false },
      ],
    });
    render(<TableDesigner connection={mysql} database="shop" tableName="t" />);
    await screen.findByTestId('table-designer');
    const row = (label: string) => screen.getByLabelText(label).closest('tr')!;
    act(() => screen.getByLabelText('Type of field 2').focus());
    expect(row('Name of field 2')).toHaveAttribute('aria-selected', 'true');
    expect(row('Name of field 1')).toHaveAttribute('aria-selected', 'false');
    fireEvent.click(screen.getByTitle('Delete Selected Field'));
    expect(screen.getByLabelText('Name of field 1')).toHaveValue('id');
    expect(screen.getByLabelText('Name of field 2')).toHaveValue('b');
    expect(screen.queryByLabelText('Name of field 3')).toBeNull();

    fireEvent.click(screen.getByRole('tab', { name: /Indexes/ }));
    fireEvent.click(screen.getByTitle('Add Index'));
    expect(screen.getByLabelText('Index Type:')).toBeEnabled();
    // Back on the primary key by Tab: the panel shows it (its type cannot change).
    act(() => screen.getByLabelText('Index method 1').focus());
    expect(row('Index method 1')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByLabelText('Index Type:')).toBeDisabled();
  });

  test('the keyboard: Ctrl+S saves and the focus stays on Save through the reload; Add Field goes to the new name', async () => {
    render(<TableDesigner connection={sqlite} database="main" tableName="t" />);
    await screen.findByTestId('table-designer');
    const save = screen.getByRole('button', { name: 'Save' });
    expect(save).toHaveAttribute('aria-keyshortcuts', 'Control+S Meta+S');
    fireEvent.change(screen.getByLabelText('Name of field 1'), { target: { value: 'key' } });
    api.previewAlterTable.mockResolvedValue({ success: true, ddl: 'ALTER TABLE x' });
    let reloaded: (v: unknown) => void = () => undefined;
    api.getTableStructure.mockImplementation(() => new Promise((resolve) => (reloaded = resolve)));
    act(() => save.focus());
    fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    await waitFor(() => expect(api.executeDDL).toHaveBeenCalledWith(sqlite, 'ALTER TABLE x', { database: 'main' }));
    await waitFor(() => expect(api.getTableStructure).toHaveBeenCalledTimes(2));
    // Loading again: the designer stays, and so does the focus.
    expect(screen.queryByTestId('designer-loading')).toBeNull();
    expect(document.activeElement).toBe(save);
    await act(async () => reloaded(structure));
    expect(await screen.findByText('Table structure saved successfully!')).toBeInTheDocument();
    expect(document.activeElement).toBe(save);

    // Ctrl+S in a hidden tab does nothing.
    const hidden = document.createElement('div');
    hidden.hidden = true;
    document.body.appendChild(hidden);
    hidden.appendChild(screen.getByTestId('table-designer').parentElement!);
    fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    expect(api.executeDDL).toHaveBeenCalledTimes(1);
    document.body.appendChild(hidden.firstChild!);
    hidden.remove();

    fireEvent.click(screen.getByTitle('Add Field'));
    const name = screen.getByLabelText('Name of field 2');
    expect(document.activeElement).toBe(name);
    expect(name).toHaveValue('new_column_2');
  });

  // Each engine's designer asks for its own DDL, or says plainly it has none; never another engine's DDL.
  const engineCases: [string, string | undefined, string | null][] = [
    // stored type, dialect sent with the preview, the designer's message when it cannot write DDL
    ['mysql', undefined, null],
    ['mariadb', undefined, null],
    ['sqlite', 'sqlite', null],
    ['postgresql', 'postgres', null],
    ['postgres', 'postgres', null],
    ['mssql', undefined, 'The table designer cannot write DDL for SQL Server connections yet.'],
    ['sqlserver', undefined, 'The table designer cannot write DDL for SQL Server connections yet.'],
    ['mongodb', undefined, 'The table designer cannot write DDL for MongoDB connections yet.'],
  ];
  test.each(engineCases)('a new table on a %s profile: dialect %j, refusal %j', async (type, dialect, refusal) => {
    render(<TableDesigner connection={{ id: 'e', type }} database="d" tableName="t" isNew />);
    await screen.findByTestId('table-designer');
    if (refusal === null) {
      await waitFor(() => expect(api.previewCreateTable).toHaveBeenCalled());
      expect(api.previewCreateTable.mock.calls.at(-1)![6].dialect).toBe(dialect);
      return;
    }
    expect(await screen.findByText(refusal)).toBeInTheDocument();
    fireEvent.click(screen.getByText('Save'));
    await waitFor(() => expect(screen.getByText('Save')).toBeEnabled());
    expect(api.previewCreateTable).not.toHaveBeenCalled();
    expect(api.executeDDL).not.toHaveBeenCalled();
  });
});
