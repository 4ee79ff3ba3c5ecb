// What a change of active database costs the workspace: the explorer tree opening the new database asks
// for its object names and the workspace (useConnections) for the whole list, once each;
// a closed dialog neither loads nor renders, and one that was opened stays mounted after it closes.
import { useState } from 'react';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useConnections } from '../connections';
import { ExplorerSidebar, type ExplorerSidebarProps } from '../explorer';
import { emit } from '../core';
import { backendApi } from './deps';
import { ModalHost, type ModalHostProps } from './dialogs/ModalHost';
import type { DialogFlags, DialogState } from './dialogs/useDialogState';

const profile = { id: 'c1', name: 'Shop', type: 'mysql', host: '127.0.0.1', port: 3306, user: 'u' };
const tables = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `t${i}` }));

/** A service on the page's fetch: the object lists answer after a delay, as a big database's do. */
function fakeService() {
  const objectRequests: string[] = [];
  const answer = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });
  const fetch = vi.fn(async (url: string, init?: RequestInit) => {
    const path = new URL(url, 'http://x').pathname.replace(/^\/api/, '');
    if (path === '/connections') return answer([profile]);
    if (path === '/databases') return answer({ success: true, databases: ['big', 'small'] });
    if (path === '/schema/objects') {
      const { database: db, namesOnly } = JSON.parse(String(init?.body)) as { database: string; namesOnly?: boolean };
      objectRequests.push(namesOnly ? `${db} (names)` : db);
      await new Promise((r) => setTimeout(r, 30));
      const list = tables(db === 'big' ? 500 : 3);
      return answer({
        success: true,
        tables: namesOnly ? list : list.map((t, i) => ({ ...t, rows: i, dataLength: 16384 })),
        views: [],
        functions: [],
        procedures: [],
      });
    }
    if (path.startsWith('/saved-queries')) return answer({ success: true, queries: [] });
    return answer({ success: false, error: 'not in this test' });
  });
  vi.stubGlobal('fetch', fetch);
  return { objectRequests };
}

afterEach(() => vi.unstubAllGlobals());

function Workspace() {
  const c = useConnections();
  return (
    <ExplorerSidebar
      connections={c.list.connections}
      activeConnection={c.context.activeConnection}
      activeDatabase={c.context.activeDatabase}
      schemaObjects={c.objects.schemaObjects as unknown as ExplorerSidebarProps['schemaObjects']}
      onSelectConnection={c.context.setActiveConnection}
      onSelectDatabase={c.context.setActiveDatabase}
      onSelectTable={c.objects.setSelectedTableName}
    />
  );
}

const settle = () => act(() => new Promise((r) => setTimeout(r, 80)));

describe('a change of active database', () => {
  test('the tree asks for the new database’s names and the workspace for its details, once each', async () => {
    const service = fakeService();
    render(<Workspace />);
    const conn = await screen.findByText('Shop');
    await act(async () => fireEvent.doubleClick(conn));
    const big = await screen.findByText('big');
    // A double click: its first press makes the database active, the double click opens it.
    await act(async () => {
      fireEvent.click(big);
      fireEvent.doubleClick(big);
    });
    await settle();
    const node = screen.getAllByTestId('tree-database').find((n) => n.dataset.db === 'big')!;
    expect(within(node).getByTestId('folder-tables-count')).toHaveTextContent('500');
    expect(service.objectRequests.filter((d) => d.startsWith('big')).sort()).toEqual(['big', 'big (names)']);
  });

  test('a read made after an announced schema change asks the service again', async () => {
    const service = fakeService();
    const first = backendApi.getSchemaObjects(profile, 'small');
    const joined = backendApi.getSchemaObjects(profile, 'small');
    emit('zorva:schema-changed', { connectionId: 'c1', database: 'small' });
    const fresh = backendApi.getSchemaObjects(profile, 'small');
    await Promise.all([first, joined, fresh]);
    await backendApi.getSchemaObjects(profile, 'small');
    expect(joined).toBe(first);
    expect(service.objectRequests).toEqual(['small', 'small', 'small']);
  });
});

describe('dialogs of the workspace', () => {
  const closed = {
    connection: { connectionOpen: false, sshServerOpen: false },
    transfer: { open: false },
    targets: { mockData: null, schemaDiff: null },
    setFlag: () => {},
  };
  const allShut = Object.fromEntries(
    ['backup', 'migrate', 'about', 'scheduledBackup', 'auditLog', 'commandPalette', 'spotlightSql', 'dataDiff'].map(
      (name) => [name, false],
    ),
  );

  test('a dialog renders from its first opening on, not with the workspace before it', () => {
    const renders: Record<string, number> = {};
    const probe = (name: string) =>
      function Probe(p: { isOpen: boolean }) {
        renders[name] = (renders[name] ?? 0) + 1;
        const [kept, setKept] = useState('');
        return p.isOpen ? <input aria-label={name} value={kept} onChange={(e) => setKept(e.target.value)} /> : null;
      };
    const registry = { AuditLogDialog: probe('AuditLogDialog'), DataDiffDialog: probe('DataDiffDialog') };
    const props = (flags: Partial<DialogFlags>, db: string) =>
      ({
        d: { ...closed, flags: { ...allShut, ...flags } } as unknown as DialogState,
        connections: [],
        activeDatabase: db,
        schemaObjects: { tables: tables(100) },
        registry,
      }) as unknown as ModalHostProps;
    const { rerender } = render(<ModalHost {...props({}, 'a')} />);
    rerender(<ModalHost {...props({}, 'b')} />);
    expect(renders).toEqual({});

    rerender(<ModalHost {...props({ auditLog: true }, 'b')} />);
    fireEvent.change(screen.getByLabelText('AuditLogDialog'), { target: { value: 'kept' } });
    rerender(<ModalHost {...props({ auditLog: false }, 'c')} />);
    rerender(<ModalHost {...props({ auditLog: true }, 'c')} />);
    expect(screen.getByLabelText('AuditLogDialog')).toHaveValue('kept');
    expect(renders.DataDiffDialog).toBeUndefined();
  });
});
