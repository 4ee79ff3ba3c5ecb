import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({
  executeQuery: vi.fn(),
  executeUserSql: vi.fn(),
  executeRowWrite: vi.fn(),
  explainQuery: vi.fn(),
  getDatabases: vi.fn(),
  getSchemaObjects: vi.fn(),
  getTableStructure: vi.fn(),
  getSavedQueries: vi.fn(),
  saveQuery: vi.fn(),
  deleteSavedQuery: vi.fn(),
  renameSavedQuery: vi.fn(),
  duplicateSavedQuery: vi.fn(),
  closeQuerySession: vi.fn(),
}));
const notify = vi.hoisted(() => vi.fn(async () => {}));
vi.mock('../deps', async (original) => ({
  ...(await original<typeof import('../deps')>()),
  backendApi: api,
  notifyDesktop: notify,
}));

import QueryEditor from './QueryEditor';
import { heldWorkOf } from '../../core';
import { readHistory } from './history';
import { clearCompletionCache } from './completion';
import { answerRequest, type ReplyMessage } from '../reply/replyProtocol';
import { setReplyWorkerFactory, type ReplyWorkerLike } from '../reply/runQuery';

// jsdom has no layout: CodeMirror's measuring asks ranges for rectangles.
Range.prototype.getClientRects = () =>
  ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect = () => new DOMRect();

const conn = { id: 'c1', name: 'Local', type: 'sqlite' };

beforeEach(() => {
  clearCompletionCache();
  for (const fn of Object.values(api)) fn.mockReset();
  // The tab's runs are the user's SQL; completion is the workspace's: both answered by one fake here.
  api.executeUserSql.mockImplementation((...args: unknown[]) => api.executeQuery(...args));
  api.getDatabases.mockResolvedValue({ success: true, databases: ['main'] });
  api.getSchemaObjects.mockResolvedValue({ success: true, tables: [] });
  api.getSavedQueries.mockResolvedValue({ success: true, queries: [] });
  api.getTableStructure.mockResolvedValue({
    success: true,
    columns: [{ name: 'id', primaryKey: true }, { name: 'name' }],
  });
  api.executeQuery.mockImplementation(async (_c: unknown, _d: unknown, sql: string) =>
    sql.startsWith('SELECT TABLE_NAME')
      ? { success: true, rows: [] }
      : {
          success: true,
          type: 'SELECT',
          rows: [{ id: 1, name: 'a' }],
          fields: [{ name: 'id' }, { name: 'name' }],
          totalRows: 1,
          duration: 2,
        },
  );
  notify.mockClear();
});

const userRuns = () =>
  api.executeQuery.mock.calls.map((c) => c[2] as string).filter((s) => !s.startsWith('SELECT TABLE_NAME'));

describe('query tab run flow', () => {
  test('a modifying statement waits for "Execute Statement"; cancel sends nothing', async () => {
    render(<QueryEditor connection={conn} database="main" initialQuery="DELETE FROM t WHERE id = 1" />);
    fireEvent.click(screen.getByTestId('run-button'));
    const modal = await screen.findByTestId('confirm-query-modal');
    expect(within(modal).getByText('DELETE')).toBeInTheDocument();
    fireEvent.click(within(modal).getByText('Cancel (Esc)'));
    expect(screen.queryByTestId('confirm-query-modal')).toBeNull();
    expect(userRuns()).toEqual([]);

    fireEvent.click(screen.getByTestId('run-button'));
    fireEvent.click(within(await screen.findByTestId('confirm-query-modal')).getByText('Execute Statement'));
    await waitFor(() => expect(userRuns()).toEqual(['DELETE FROM t WHERE id = 1']));
  });

  test('with two tabs, Ctrl+R and the run event run only the active tab, once each', async () => {
    render(
      <>
        <QueryEditor connection={conn} database="main" initialQuery="SELECT 'A'" isActive />
        <QueryEditor connection={conn} database="main" initialQuery="SELECT 'B'" isActive={false} />
      </>,
    );
    fireEvent.keyDown(window, { key: 'r', ctrlKey: true });
    await waitFor(() => expect(userRuns()).toEqual(["SELECT 'A'"]));
    fireEvent.keyDown(window, { key: 'R', ctrlKey: true, shiftKey: true });
    await act(async () => {
      window.dispatchEvent(new CustomEvent('zorva:run-query'));
      await new Promise((r) => setTimeout(r, 5));
    });
    await waitFor(() => expect(userRuns()).toEqual(["SELECT 'A'", "SELECT 'A'"]));
  });

  test('a key press that the shell also turns into the run event runs once', async () => {
    render(<QueryEditor connection={conn} database="main" initialQuery="SELECT 1" />);
    const shell = () => window.dispatchEvent(new CustomEvent('zorva:run-query'));
    window.addEventListener('keydown', shell);
    try {
      fireEvent.keyDown(window, { key: 'r', ctrlKey: true });
      await waitFor(() => expect(screen.getByTestId('results-grid')).toBeInTheDocument());
      expect(userRuns()).toEqual(['SELECT 1']);
    } finally {
      window.removeEventListener('keydown', shell);
    }
  });

  test('a failed script opens the summary, is logged as an error and titled so', async () => {
    api.executeQuery.mockImplementation(async (_c: unknown, _d: unknown, sql: string) =>
      sql.startsWith('SELECT TABLE_NAME')
        ? { success: true, rows: [] }
        : {
            success: false,
            error: 'no such table: x',
            type: 'SCRIPT',
            affectedRows: 1,
            results: [{ type: 'INSERT', affectedRows: 1 }],
            summary: {
              processedQuery: 2,
              success: 1,
              error: 1,
              statements: [
                { query: 'INSERT…', success: true },
                { query: 'UPDATE x', message: 'no such table: x', success: false },
              ],
            },
          },
    );
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    try {
      render(
        <QueryEditor connection={conn} database="main" initialQuery="INSERT INTO t VALUES (1); UPDATE x SET a = 1" />,
      );
      fireEvent.click(screen.getByTestId('run-button'));
      fireEvent.click(within(await screen.findByTestId('confirm-query-modal')).getByText('Execute Statement'));
      await screen.findByTestId('query-summary');
      expect(readHistory()[0]).toMatchObject({ status: 'error', rows: 1 });
      expect(notify).toHaveBeenCalledWith(
        'Query Finished with Errors',
        expect.stringContaining('(1 rows affected/retrieved)'),
      );
    } finally {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
    }
  });

  test('a thrown request keeps the previous result and logs duration 0 without rows', async () => {
    render(<QueryEditor connection={conn} database="main" initialQuery="SELECT 1" />);
    fireEvent.click(screen.getByTestId('run-button'));
    await screen.findByTestId('results-grid');
    api.executeQuery.mockRejectedValueOnce(new Error('Failed to fetch'));
    fireEvent.click(screen.getByTestId('run-button'));
    await screen.findByTestId('query-error');
    expect(readHistory()[0]).toEqual(expect.objectContaining({ status: 'error', duration: 0 }));
    expect(readHistory()[0].rows).toBeUndefined();
    fireEvent.click(screen.getByText('Result 1'));
    expect(screen.getByTestId('results-grid')).toBeInTheDocument();
  });

  test('explain sends the whole text without trailing semicolons', async () => {
    api.explainQuery.mockResolvedValue({
      success: true,
      plan: { query_block: { table: { table_name: 't', access_type: 'ALL', rows: 5000 } } },
    });
    render(<QueryEditor connection={conn} database="main" initialQuery="SELECT 1;;" />);
    fireEvent.click(screen.getByTitle('Explain Query Execution Plan (Visual EXPLAIN)'));
    await screen.findByTestId('visual-explain');
    expect(api.explainQuery).toHaveBeenCalledWith(conn, 'main', 'SELECT 1');
    expect(screen.getByText('High cost sequential scan!')).toBeInTheDocument();
    expect(screen.getByText(/1 Full Table Scan/)).toBeInTheDocument();
  });

  test('the scratchpad keeps its formatted text', async () => {
    localStorage.setItem('zorvasql_scratchpad_v1', 'select * from t where a = 1');
    render(<QueryEditor connection={conn} database="main" isScratchpad />);
    fireEvent.click(screen.getByTitle('Format SQL Query'));
    expect(localStorage.getItem('zorvasql_scratchpad_v1')).toBe('SELECT *\nFROM t\nWHERE a = 1');
  });

  test('the scratchpad and the history keep passwords masked; the editor keeps the text', async () => {
    localStorage.setItem('zorvasql_scratchpad_v1', "CREATE USER bob IDENTIFIED BY 'hunter2'");
    render(<QueryEditor connection={conn} database="main" isScratchpad />);
    fireEvent.click(screen.getByTitle('Format SQL Query'));
    expect(localStorage.getItem('zorvasql_scratchpad_v1')).toContain("IDENTIFIED BY '********'");
    fireEvent.click(screen.getByTestId('run-button'));
    await waitFor(() => expect(readHistory()[0]?.sql).toContain("IDENTIFIED BY '********'"));
    expect(api.executeQuery).toHaveBeenCalledWith(
      conn,
      'main',
      expect.stringContaining("'hunter2'"),
      expect.any(String),
    );
    expect(JSON.stringify(localStorage)).not.toContain('hunter2');
  });
});

describe('result cells written back', () => {
  test('an edit keys on the primary key; a failed write puts the old value back', async () => {
    render(<QueryEditor connection={conn} database="main" initialQuery="SELECT * FROM people" />);
    fireEvent.click(screen.getByTestId('run-button'));
    await screen.findByTestId('results-grid');
    await waitFor(() => expect(screen.queryByTestId('grid-readonly')).toBeNull());
    const edit = async (value: string) => {
      fireEvent.doubleClick(screen.getByText('a'));
      const input = screen.getByDisplayValue('a');
      fireEvent.change(input, { target: { value } });
      fireEvent.keyDown(input, { key: 'Enter' });
    };
    api.executeRowWrite.mockResolvedValueOnce({ success: false, error: 'locked' });
    await edit('b');
    await waitFor(() =>
      expect(api.executeRowWrite).toHaveBeenCalledWith(
        conn,
        'main',
        "UPDATE `main`.`people` SET `name` = 'b' WHERE `id` = '1';",
      ),
    );
    await screen.findByText('a');
    expect(screen.queryByText(/cell\(s\) edited/)).toBeNull();
  });

  test('a write the service refused for reaching no row is an error and the old value comes back', async () => {
    const errors: string[] = [];
    const onError = (e: Event) => errors.push((e as CustomEvent<{ message: string }>).detail.message);
    window.addEventListener('zorva-error', onError);
    render(<QueryEditor connection={conn} database="main" initialQuery="SELECT * FROM people" />);
    fireEvent.click(screen.getByTestId('run-button'));
    await screen.findByTestId('results-grid');
    await waitFor(() => expect(screen.queryByTestId('grid-readonly')).toBeNull());
    api.executeRowWrite.mockResolvedValueOnce({ success: false, error: 'refused', affectedRows: 0, matchedRows: 0 });
    fireEvent.doubleClick(screen.getByText('a'));
    const input = screen.getByDisplayValue('a');
    fireEvent.change(input, { target: { value: 'b' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(errors).toEqual([expect.stringMatching(/^No row was updated/)]));
    await screen.findByText('a');
    expect(screen.queryByText(/cell\(s\) edited/)).toBeNull();
    window.removeEventListener('zorva-error', onError);
  });

  test('a run that changes the schema loads the completion data again', async () => {
    render(<QueryEditor connection={conn} database="main" initialQuery="CREATE TABLE pets (id INT PRIMARY KEY)" />);
    await waitFor(() => expect(api.getSchemaObjects).toHaveBeenCalledTimes(1));
    api.executeQuery.mockResolvedValueOnce({ success: true, type: 'CREATE', affectedRows: 0, rows: [], duration: 1 });
    fireEvent.click(screen.getByTestId('run-button'));
    await waitFor(() => expect(api.getSchemaObjects).toHaveBeenCalledTimes(2));
    expect(api.getSchemaObjects).toHaveBeenLastCalledWith(conn, 'main', { namesOnly: true });
  });

  test('a join is read-only and writes nothing', async () => {
    render(
      <QueryEditor
        connection={conn}
        database="main"
        initialQuery="SELECT * FROM people p JOIN pets q ON q.owner = p.id"
      />,
    );
    fireEvent.click(screen.getByTestId('run-button'));
    await screen.findByTestId('results-grid');
    await screen.findByTestId('grid-readonly');
    fireEvent.doubleClick(screen.getByText('a'));
    expect(screen.queryByDisplayValue('a')).toBeNull();
    expect(screen.getByTestId('grid-notice')).toHaveTextContent('single table');
    expect(userRuns().filter((s) => s.startsWith('UPDATE'))).toEqual([]);
  });
});

describe("a query tab's own session", () => {
  /** Replies by statement text; completion reads get an empty answer. */
  const replies = (answers: Record<string, object[]>) =>
    api.executeQuery.mockImplementation(async (_c: unknown, _d: unknown, sql: string) =>
      sql.startsWith('SELECT TABLE_NAME') ? { success: true, rows: [] } : answers[sql].shift(),
    );

  test('runs carry the tab session id; a transaction left open is held until COMMIT; closing ends the session', async () => {
    api.closeQuerySession.mockResolvedValue({ success: true, closed: 1 });
    replies({
      BEGIN: [{ success: true, rows: [], inTransaction: true }],
      'SELECT 2': [{ success: true, type: 'SELECT', rows: [], fields: [], inTransaction: false }],
      COMMIT: [
        { success: false, error: 'deadlock found', inTransaction: true },
        { success: true, rows: [], inTransaction: false },
      ],
    });
    const { unmount } = render(
      <>
        <QueryEditor tabId="T1" connection={conn} database="main" initialQuery="BEGIN" isActive />
        <QueryEditor tabId="T2" connection={conn} database="main" initialQuery="SELECT 2" isActive={false} />
      </>,
    );
    fireEvent.click(screen.getAllByTestId('run-button')[0]);
    await waitFor(() => expect(heldWorkOf('T1')?.kind).toBe('transaction'));
    fireEvent.click(screen.getAllByTestId('run-button')[1]);
    await waitFor(() => expect(userRuns()).toHaveLength(2));
    const sessionOf = (sql: string) => api.executeQuery.mock.calls.find((c) => c[2] === sql)?.[3] as string;
    const [first, second] = [sessionOf('BEGIN'), sessionOf('SELECT 2')];
    expect(first).toMatch(/^qt-[0-9a-f]{32}$/);
    expect(second).toMatch(/^qt-[0-9a-f]{32}$/);
    expect(first).not.toBe(second);
    // The workspace's own reads (completion data) use pooled sessions.
    for (const c of api.executeQuery.mock.calls.filter((c) => (c[2] as string).startsWith('SELECT TABLE_NAME')))
      expect(c[3]).toBeUndefined();
    expect(heldWorkOf('T2')).toBeUndefined();

    // The close prompt's "Commit" sends COMMIT on the tab's session; a refusal comes back as an error.
    const work = heldWorkOf('T1');
    if (work?.kind !== 'transaction') throw new Error('no transaction held');
    await expect(work.commit()).rejects.toThrow('deadlock found');
    expect(heldWorkOf('T1')?.kind).toBe('transaction');
    await act(() => work.commit());
    expect(api.executeQuery).toHaveBeenLastCalledWith(conn, 'main', 'COMMIT', first);
    expect(heldWorkOf('T1')).toBeUndefined();

    unmount();
    await waitFor(() => expect(api.closeQuerySession).toHaveBeenCalledTimes(2));
    expect(api.closeQuerySession.mock.calls.map((c) => c[0]).sort()).toEqual([first, second].sort());
  });

  test('a session the server ended is reported in the tab and no longer held', async () => {
    api.closeQuerySession.mockResolvedValue({ success: true, closed: 0 });
    const ended = "The server ended this query tab's session (it was restarted, or the session was killed)";
    replies({
      BEGIN: [
        { success: true, rows: [], inTransaction: true },
        { success: false, error: ended, inTransaction: false, sessionEnded: true },
      ],
    });
    render(<QueryEditor tabId="T3" connection={conn} database="main" initialQuery="BEGIN" />);
    fireEvent.click(screen.getByTestId('run-button'));
    await waitFor(() => expect(heldWorkOf('T3')?.kind).toBe('transaction'));
    await waitFor(() => expect(screen.getByTestId('run-button')).toBeEnabled());
    fireEvent.click(screen.getByTestId('run-button'));
    expect(await screen.findByText(ended)).toBeInTheDocument();
    expect(heldWorkOf('T3')).toBeUndefined();
  });
});

describe('first rows drawn while the rest of a large reply arrives', () => {
  const rows = Array.from({ length: 120 }, (_, i) => ({ id: i + 1, name: `n${i + 1}` }));
  const text = JSON.stringify({
    success: true,
    type: 'SELECT',
    fields: [{ name: 'id' }, { name: 'name' }],
    rows,
    totalRows: rows.length,
    duration: 3,
    results: [],
  });
  const cut = text.indexOf(`{"id":61,`);

  /**
   * The reply Worker's work done in this thread on a body that stops after its first 60 rows until
   * `rest` is called; `rest(false)` breaks the body off there.
   */
  function heldReply() {
    let rest: (whole: boolean) => void = () => {};
    const bytes = new TextEncoder().encode(text);
    const gate = new Promise<boolean>((resolve) => (rest = resolve));
    setReplyWorkerFactory(() => {
      const w: ReplyWorkerLike = {
        onmessage: null,
        onerror: null,
        postMessage: (req) => {
          let pulls = 0;
          const body = new ReadableStream<Uint8Array>({
            async pull(controller) {
              if (pulls++ === 0) controller.enqueue(bytes.slice(0, cut));
              else if (await gate) {
                controller.enqueue(bytes.slice(cut));
                controller.close();
              } else controller.error(new TypeError('network error'));
            },
          });
          void answerRequest(
            req,
            (m) => setTimeout(() => w.onmessage?.({ data: m } as MessageEvent<ReplyMessage>)),
            (async () => new Response(body)) as typeof fetch,
          );
        },
      };
      return w;
    });
    return (whole: boolean) => rest(whole);
  }
  const showing = () => screen.getByTestId('grid-showing').textContent;
  const firstId = () => document.querySelector('tbody tr[data-row-position]')?.children[1]?.textContent;

  test('the first page shows read-only; the whole result takes its place in the same grid, sorted as asked', async () => {
    const rest = heldReply();
    try {
      render(<QueryEditor connection={conn} database="main" initialQuery="SELECT * FROM t" />);
      fireEvent.click(screen.getByTestId('run-button'));
      await waitFor(() => expect(showing()).toBe('Showing 50 of the first 50 rows, the rest still arriving…'));
      expect(screen.getByTestId('grid-readonly')).toBeInTheDocument();
      expect(screen.getByTitle('Export to CSV')).toBeDisabled();
      fireEvent.click(screen.getByTitle('Sort by id'));
      fireEvent.click(screen.getByTitle('Sort by id')); // descending
      expect(firstId()).toBe('50');
      rest(true);
      await waitFor(() => expect(showing()).toBe('Showing 50 of 120 rows (3 ms)'));
      expect(firstId()).toBe('120');
      expect(screen.getByTitle('Export to CSV')).toBeEnabled();
      // The history entry is written after the frame that shows the result.
      await waitFor(() => expect(readHistory()[0]).toEqual(expect.objectContaining({ status: 'ok', rows: 120 })));
    } finally {
      setReplyWorkerFactory(null);
    }
  });

  test('a reply broken off after its first rows leaves an error and no result', async () => {
    const rest = heldReply();
    try {
      render(<QueryEditor connection={conn} database="main" initialQuery="SELECT * FROM t" />);
      fireEvent.click(screen.getByTestId('run-button'));
      await screen.findByTestId('results-grid');
      rest(false);
      await screen.findByTestId('query-error');
      expect(screen.queryByText('Result 1')).toBeNull();
      expect(screen.queryByTestId('results-grid')).toBeNull();
      expect(readHistory()[0]).toEqual(expect.objectContaining({ status: 'error' }));
    } finally {
      setReplyWorkerFactory(null);
    }
  });
});
