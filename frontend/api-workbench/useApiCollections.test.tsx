import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { freshWorkingRequest, type ApiHistoryEntry } from './model';
import { menuPosition } from './ApiContextMenu';
import type { WorkingRequest } from './runner';
import { filterHistory } from './collectionRules';
import { useApiCollections } from './useApiCollections';

function setup() {
  const notes: [string, string][] = [];
  const notify = (message: string, kind: string) => notes.push([message, kind]);
  const hook = renderHook(() => {
    // A plain working request held in a ref-like box: the hook only reads and updates it.
    return useApiCollections(
      {
        working: box.working,
        setWorking: (u) => {
          box.working = u(box.working);
        },
      },
      notify,
    );
  });
  return { hook, notes, m: () => hook.result.current, rerender: () => hook.rerender() };
}
const box: { working: WorkingRequest } = { working: freshWorkingRequest() };

beforeEach(() => {
  localStorage.clear();
  box.working = freshWorkingRequest();
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});

describe('collections', () => {
  test('with no collections: New Request opens the collection dialog; quick save has nowhere to go', () => {
    localStorage.setItem('zorvasql_api_collections', '[]');
    const { m, notes } = setup();
    act(() => m().requestDialog.handleOpenCreateRequest());
    expect(m().collectionDialog.colModal).toMatchObject({ isOpen: true, mode: 'create' });
    expect(m().requestDialog.reqModal.isOpen).toBe(false);
    act(() => m().saving.handleQuickSave());
    expect(m().saving.isSaveModalOpen).toBe(true);
    act(() => m().saving.handleSaveToCollection());
    expect(notes.at(-1)).toEqual(['Please select a collection', 'error']);
  });

  test('the first collection becomes the save target; saving links the editor; deleting the collection ends the link', () => {
    localStorage.setItem('zorvasql_api_collections', '[]');
    const { m, notes, rerender } = setup();
    act(() => m().collectionDialog.handleOpenCreateCollection());
    act(() => m().collectionDialog.setColModal((s) => ({ ...s, name: '  ' })));
    act(() => m().collectionDialog.handleSaveCollectionModal());
    expect(notes.at(-1)).toEqual(['Collection name is required', 'error']);
    act(() => m().collectionDialog.setColModal((s) => ({ ...s, name: ' Billing ' })));
    act(() => m().collectionDialog.handleSaveCollectionModal());
    const colId = m().store.collections[0].id;
    expect(m().saving.selectedColIdForSave).toBe(colId);
    expect(notes.at(-1)).toEqual(['Created collection "Billing"', 'success']);

    box.working = { ...box.working, name: 'Invoices', auth: { type: 'bearer', bearerToken: 'tok-memory' } };
    rerender();
    act(() => m().saving.handleQuickSave());
    act(() => m().saving.handleSaveToCollection());
    expect(m().store.activeLoadedReq?.colId).toBe(colId);
    expect(m().store.linkedRequest?.name).toBe('Invoices');
    // In memory the token stays with the request; in storage it does not.
    expect(m().store.linkedRequest?.auth.bearerToken).toBe('tok-memory');
    expect(localStorage.getItem('zorvasql_api_collections')).not.toContain('tok-memory');

    // A quick save now overwrites the linked request.
    box.working = { ...box.working, url: 'http://changed/' };
    rerender();
    act(() => m().saving.handleQuickSave());
    expect(m().store.collections[0].requests).toHaveLength(1);
    expect(m().store.collections[0].requests[0].url).toBe('http://changed/');
    expect(notes.at(-1)).toEqual(['Saved changes to "Invoices"!', 'success']);

    act(() => m().collectionDialog.handleDeleteCollection(colId));
    expect(m().store.activeLoadedReq).toBeNull();
    expect(box.working.url).toBe('http://changed/');
  });

  test('editing a request moves it to the end of its collection and updates the linked editor', () => {
    const { m } = setup();
    const [first, second] = m().store.collections[0].requests;
    act(() => m().store.loadRequest(first, 'col_starter'));
    act(() => m().requestDialog.handleOpenEditRequest('col_starter', first.id));
    act(() => m().requestDialog.setReqModal((s) => ({ ...s, name: 'Renamed', url: '  ' })));
    act(() => m().requestDialog.handleSaveRequestModal());
    expect(m().store.collections[0].requests.map((r) => r.id)).toEqual([second.id, first.id]);
    expect(box.working.name).toBe('Renamed');
    expect(box.working.url).toBe('https://');
  });

  test("duplicates get new ids and the copy's collection id", () => {
    const { m } = setup();
    act(() => m().collectionDialog.handleDuplicateCollection('col_starter'));
    const copy = m().store.collections[1];
    expect(copy.name).toBe('Quick Samples (Copy)');
    expect(copy.requests.map((r) => r.collectionId)).toEqual([copy.id, copy.id]);
    expect(copy.requests.every((r) => /^req_[a-z0-9]{9}$/.test(r.id))).toBe(true);
  });
});

describe('environments', () => {
  test('creating one while another is active keeps the active one; deleting the active one clears it', () => {
    const { m, notes } = setup();
    act(() => m().environments.handleSetActiveEnvironment('env_dev'));
    expect(notes.at(-1)).toEqual(['Active environment: Local Dev', 'info']);
    act(() => m().environments.editor.handleOpenCreateEnvironment());
    act(() => m().environments.editor.setEnvEditorModal((s) => ({ ...s, name: 'Prod' })));
    act(() => m().environments.editor.handleAddEnvVarRow());
    act(() => m().environments.editor.handleSaveEnvironmentModal());
    expect(m().environments.environments.map((e) => e.name)).toEqual(['Local Dev', 'Prod']);
    expect(m().environments.environments[1].variables.map((v) => v.key)).toEqual(['baseUrl']); // the blank row is dropped
    expect(m().environments.activeEnvId).toBe('env_dev');
    act(() => m().environments.handleDeleteEnvironment('env_dev'));
    expect(m().environments.activeEnvId).toBe('');
    expect(localStorage.getItem('zorvasql_api_active_env')).toBeNull();
  });

  test('an active id that names no environment counts as none', () => {
    localStorage.setItem('zorvasql_api_active_env', 'env_gone');
    const { m } = setup();
    expect(m().environments.activeEnv).toBeNull();
  });
});

test('search: a method name in lower case finds history entries of that method', () => {
  const entry = (method: string, url: string) =>
    ({
      id: url,
      request: { method, url, name: 'x' },
      response: { success: true },
      timestamp: 1,
    }) as unknown as ApiHistoryEntry;
  expect(filterHistory([entry('DELETE', 'http://a'), entry('GET', 'http://b')], 'delete').map((e) => e.id)).toEqual([
    'http://a',
  ]);
});

test('the context menu stays inside the window', () => {
  expect(menuPosition(1000, 700, 1100, 800)).toEqual({ left: 880, top: 520 });
  expect(menuPosition(10, 20, 1100, 800)).toEqual({ left: 10, top: 20 });
});
