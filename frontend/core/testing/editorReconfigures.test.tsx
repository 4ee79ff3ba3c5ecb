// An unrelated render of an editor's parent must leave the editor's configuration alone: the editor component
// rebuilds every extension when a watched prop arrives as a new object, which costs a workspace render tens of ms.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { countEditorReconfigures } from './editorReconfigures';

const api = vi.hoisted(() => ({
  getTableStructure: vi.fn(),
  previewAlterTable: vi.fn(),
  getViewDDL: vi.fn(),
  getRoutineDDL: vi.fn(),
  getSchemaObjects: vi.fn(),
  executeQuery: vi.fn(),
  sftpRead: vi.fn(),
}));
vi.mock('../api', () => ({ backendApi: api }));

import { DdlInspector } from '../../shell/DdlInspector';
import TableDesigner from '../../designers/TableDesigner';
import ViewDesigner from '../../designers/ViewDesigner';
import RoutineDesigner from '../../designers/RoutineDesigner';
import { CodeStudio } from '../../code-studio/CodeStudio';
import RemoteFileEditor from '../../remote/RemoteFileEditor';

const conn = { id: 'c1', type: 'mysql', host: 'h' };

beforeEach(() => {
  vi.clearAllMocks();
  localStorage.clear();
  api.getTableStructure.mockResolvedValue({
    success: true,
    columns: [{ id: 'id', name: 'id', type: 'int(11)', dataType: 'int', nullable: false, isPrimaryKey: true }],
    indexes: [],
    ddl: 'CREATE TABLE `t` (`id` int)',
  });
  api.previewAlterTable.mockResolvedValue({ success: true, ddl: '-- No changes detected' });
  api.getViewDDL.mockResolvedValue({ success: true, ddl: 'CREATE OR REPLACE VIEW `d`.`v` AS SELECT 1' });
  api.getRoutineDDL.mockResolvedValue({ success: true, ddl: 'CREATE FUNCTION `d`.`f`() RETURNS INT RETURN 1' });
  api.getSchemaObjects.mockResolvedValue({ success: true, tables: [] });
  api.executeQuery.mockResolvedValue({ success: true, rows: [], fields: [] });
  api.sftpRead.mockResolvedValue({ success: true, content: 'SELECT 1;' });
});

/** Waits until the editors stop reconfiguring (languages load asynchronously), then returns the count. */
async function settled(count: () => number): Promise<number> {
  for (;;) {
    const before = count();
    await act(() => new Promise((resolve) => setTimeout(resolve, 60)));
    if (count() === before) return before;
  }
}

// Each case draws its editor with the props its parent gives it; `make` is called again for the parent's next
// render, so callbacks the parent writes inline arrive as new functions, as they do in the workspace.
const cases: { name: string; make: () => ReactElement; ready: () => Promise<unknown> }[] = [
  {
    name: 'DDL inspector',
    make: () => (
      <DdlInspector connection={conn} database="shop" selectedTable="t" isOpen isDark={false} onToggle={() => {}} />
    ),
    ready: () => waitFor(() => expect(screen.getByTestId('ddl-text')).toHaveTextContent('CREATE TABLE `t`')),
  },
  {
    name: 'table designer SQL preview',
    make: () => <TableDesigner connection={conn} database="shop" tableName="t" onSaveSuccess={() => {}} />,
    ready: async () => {
      fireEvent.click(await screen.findByText('SQL Preview'));
      await waitFor(() => expect(screen.getByTestId('sql-preview')).toHaveTextContent('CREATE TABLE `t`'));
    },
  },
  {
    name: 'view designer editor',
    make: () => <ViewDesigner connection={conn} database="d" viewName="v" />,
    ready: () => waitFor(() => expect(screen.getByTestId('designer-editor')).toHaveTextContent('AS SELECT 1')),
  },
  {
    name: 'routine designer editor',
    make: () => <RoutineDesigner connection={conn} database="d" routineName="f" routineType="FUNCTION" />,
    ready: () => waitFor(() => expect(screen.getByTestId('designer-editor')).toHaveTextContent('RETURN 1')),
  },
  {
    name: 'code studio editor',
    make: () => <CodeStudio theme="dark" />,
    ready: () => waitFor(() => expect(screen.getByTestId('code-studio-editor')).toHaveTextContent('program')),
  },
  {
    name: 'remote file editor',
    make: () => <RemoteFileEditor connection={conn} filePath="/srv/q.sql" theme="dark" />,
    ready: () => waitFor(() => expect(screen.getByTestId('remote-file-editor')).toHaveTextContent('SELECT 1;')),
  },
];

describe('editors keep their configuration over an unrelated parent render', () => {
  test.each(cases)('$name', async ({ make, ready }) => {
    const count = countEditorReconfigures();
    const { rerender } = render(make());
    await ready();
    const before = await settled(count);
    rerender(make());
    rerender(make());
    expect(await settled(count)).toBe(before);
  });
});
