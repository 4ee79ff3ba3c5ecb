// An unrelated render of an editor's parent must leave the editor's configuration alone: the editor component
// rebuilds every extension when a watched prop arrives as a new object, which costs a workspace render tens of ms.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ComponentType, ReactElement } from 'react';
import { beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { countEditorReconfigures } from '../core/testing/editorReconfigures';

const api = vi.hoisted(() => ({
  getTableStructure: vi.fn(),
  previewAlterTable: vi.fn(),
  getViewDDL: vi.fn(),
  getRoutineDDL: vi.fn(),
  getSchemaObjects: vi.fn(),
  executeQuery: vi.fn(),
  sftpRead: vi.fn(),
  getDatabases: vi.fn(),
  getSavedQueries: vi.fn(),
}));
vi.mock('../core/api', () => ({ backendApi: api }));

import { DdlInspector } from './DdlInspector';
import { loadTableDesigner, loadViewDesigner, loadRoutineDesigner } from '../designers';
import { loadCodeStudio } from '../code-studio';
import { loadRemoteFileEditor } from '../remote';
import { loadQueryEditor } from '../query';

// The other areas' editors come through their doors, as the workspace loads them.
type Loaded = ComponentType<any>;
let TableDesigner: Loaded;
let ViewDesigner: Loaded;
let RoutineDesigner: Loaded;
let CodeStudio: Loaded;
let RemoteFileEditor: Loaded;
let QueryEditor: Loaded;
beforeAll(async () => {
  [TableDesigner, ViewDesigner, RoutineDesigner, CodeStudio, RemoteFileEditor, QueryEditor] = (
    await Promise.all([
      loadTableDesigner(),
      loadViewDesigner(),
      loadRoutineDesigner(),
      loadCodeStudio(),
      loadRemoteFileEditor(),
      loadQueryEditor(),
    ])
  ).map((module) => module.default as Loaded);
});

// jsdom has no layout: the query editor's measuring asks ranges for rectangles.
Range.prototype.getClientRects = () =>
  ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect = () => new DOMRect();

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
  api.getDatabases.mockResolvedValue({ success: true, databases: ['main'] });
  api.getSavedQueries.mockResolvedValue({ success: true, queries: [] });
});

/**
 * Waits until the editors stop reconfiguring (languages load asynchronously, later on a busy machine), then
 * returns the count: it must stay the same over several quiet spells in a row.
 */
async function settled(count: () => number): Promise<number> {
  let quiet = 0;
  let last = count();
  while (quiet < 4) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    const now = count();
    quiet = now === last ? quiet + 1 : 0;
    last = now;
  }
  return last;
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
  {
    name: 'query editor',
    make: () => (
      <QueryEditor connection={{ id: 'c1', name: 'Local', type: 'sqlite' }} database="main" initialQuery="SELECT 7" />
    ),
    ready: () => waitFor(() => expect(screen.getByTestId('query-editor')).toHaveTextContent('SELECT 7')),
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
