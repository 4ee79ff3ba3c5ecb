import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({
  testConnection: vi.fn(),
  testMongoConnection: vi.fn(),
  testRedisConnection: vi.fn(),
  pickOpenFileNative: vi.fn(),
}));
vi.mock('../../core/api', () => ({ backendApi: api }));

import { nameAfterFileChoice } from '../formRules';
import { ConnectionDialog } from './ConnectionDialog';

function open(connection: Record<string, unknown> | null, extra: Record<string, unknown> = {}) {
  const onSave = vi.fn();
  const onDelete = vi.fn();
  const onClose = vi.fn();
  render(
    <ConnectionDialog
      isOpen
      connection={connection}
      onSave={onSave}
      onDelete={onDelete}
      onClose={onClose}
      {...extra}
    />,
  );
  return { onSave, onDelete, onClose };
}

function field(label: RegExp | string) {
  return screen.getByLabelText(label) as HTMLInputElement;
}

beforeEach(() => {
  for (const fn of Object.values(api)) fn.mockReset();
  api.testConnection.mockResolvedValue({ success: true, version: '3.45.1' });
  api.testRedisConnection.mockResolvedValue({ success: false, error: 'NOAUTH' });
});

describe('ConnectionDialog', () => {
  it('opens a new MySQL profile with its defaults and no Delete button', () => {
    open(null, { defaultGroup: 'Clients' });
    expect(screen.getByText('New Connection - MySQL')).toBeInTheDocument();
    expect(field('Host / IP').value).toBe('127.0.0.1');
    expect(field('Port').value).toBe('3306');
    expect(field('User Name').value).toBe('root');
    expect(field(/^Group/).value).toBe('Clients');
    expect(screen.queryByRole('button', { name: 'Delete' })).toBeNull();
  });

  it('reads an alias type and saves the engine id', () => {
    const { onSave } = open({
      id: 'k',
      name: 'pg',
      type: 'postgresql',
      host: 'h',
      port: 5432,
      user: 'u',
      database: '',
    });
    expect(screen.getByText('Edit Connection - PostgreSQL')).toBeInTheDocument();
    fireEvent.submit(screen.getByRole('dialog'));
    expect(onSave).toHaveBeenCalledWith(
      expect.objectContaining({ type: 'postgres', database: 'postgres', isSshOnly: false, port: 5432 }),
    );
  });

  // The service never sends a saved secret back: the dialog says one is saved, and a blank field keeps it.
  it.each([
    ['a saved password', ['password'], true],
    ['none saved', [], false],
    ['another secret saved', ['sshPassword'], false],
  ])('shows the saved-password state with %s', (_label, savedSecrets, saved) => {
    const { onSave } = open({
      id: 'k',
      name: 'db',
      type: 'mysql',
      host: 'h',
      port: 3306,
      user: 'u',
      database: '',
      savedSecrets,
    });
    expect(field('Password').value).toBe('');
    expect(field('Password').placeholder).toBe(saved ? 'Saved' : '••••••••');
    expect(screen.queryByTestId('conn-password-saved') !== null).toBe(saved);
    fireEvent.submit(screen.getByRole('dialog'));
    expect(onSave.mock.calls[0][0].password ?? '').toBe('');
    // A typed password replaces it: the note goes away.
    fireEvent.change(field('Password'), { target: { value: 'new-pw' } });
    expect(screen.queryByTestId('conn-password-saved')).toBeNull();
  });

  // The engines in order: MySQL, PostgreSQL, SQLite, SQL Server, MongoDB, Redis.
  it.each([
    ['ArrowRight', 'mysql', 'PostgreSQL'],
    ['ArrowDown', 'mysql', 'PostgreSQL'],
    ['ArrowLeft', 'mysql', 'Redis'],
    ['ArrowUp', 'postgres', 'MySQL'],
    ['ArrowRight', 'redis', 'MySQL'],
    ['End', 'postgres', 'Redis'],
    ['Home', 'redis', 'MySQL'],
  ])('the engine picker is one tab stop: %s from %s selects and focuses %s', (key, from, to) => {
    open(from === 'mysql' ? null : { id: 'k', name: 'x', type: from, host: 'h', port: 1, user: 'u', database: '' });
    const radios = screen.getAllByRole('radio');
    const start = screen.getByRole('radio', { checked: true });
    expect(radios.filter((r) => r.tabIndex === 0)).toEqual([start]);
    start.focus();
    fireEvent.keyDown(start, { key });
    const chosen = screen.getByRole('radio', { name: to });
    expect(chosen).toHaveAttribute('aria-checked', 'true');
    expect(chosen).toHaveFocus();
    expect(radios.filter((r) => r.getAttribute('aria-checked') === 'true')).toEqual([chosen]);
    expect(radios.filter((r) => r.tabIndex === 0)).toEqual([chosen]);
  });

  it('the engine picker leaves other keys alone', () => {
    open(null);
    const start = screen.getByRole('radio', { name: 'MySQL' });
    fireEvent.keyDown(start, { key: 'a' });
    fireEvent.keyDown(start, { key: 'Tab' });
    expect(start).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByText('New Connection - MySQL')).toBeInTheDocument();
  });

  it('has a named tab list of one tab stop whose arrows switch the tab', () => {
    open(null);
    const list = screen.getByRole('tablist', { name: 'Connection settings' });
    const general = screen.getByRole('tab', { name: 'General' });
    const ssh = screen.getByRole('tab', { name: /SSH Tunnel/ });
    expect([general.tabIndex, ssh.tabIndex]).toEqual([0, -1]);
    general.focus();
    fireEvent.keyDown(list, { key: 'ArrowRight' });
    expect(ssh).toHaveAttribute('aria-selected', 'true');
    expect(document.activeElement).toBe(ssh);
    expect(screen.getByLabelText('Use SSH Tunnel')).toBeInTheDocument();
    fireEvent.keyDown(list, { key: 'Home' });
    expect(document.activeElement).toBe(general);
    expect([general.tabIndex, ssh.tabIndex]).toEqual([0, -1]);
    fireEvent.keyDown(list, { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(ssh);
  });

  it('drops the tabs for SQLite, even from the SSH tab', () => {
    open(null);
    fireEvent.click(screen.getByRole('tab', { name: /SSH Tunnel/ }));
    expect(screen.getByLabelText('Use SSH Tunnel')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('radio', { name: 'SQLite' }));
    expect(screen.queryByRole('tab')).toBeNull();
    expect(screen.getByLabelText(/SQLite Database File Path/)).toBeInTheDocument();
    expect(screen.getByText('New Connection - SQLite')).toBeInTheDocument();
    expect(field('Connection Name').value).toBe('Local SQLite');
  });

  it('tests with the engine default port, shows the result and clears it on an edit', async () => {
    open(null);
    fireEvent.change(field('Port'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Test Connection' }));
    await screen.findByText('Connection OK! (MySQL 3.45.1)');
    expect(api.testConnection).toHaveBeenCalledWith(expect.objectContaining({ port: 3306, type: 'mysql' }));
    fireEvent.change(field('Host / IP'), { target: { value: 'db2' } });
    expect(screen.queryByTestId('connection-test-result')).toBeNull();
  });

  it.each([
    ['redis', 'NOAUTH', 'testRedisConnection'],
    ['mongodb', 'bad uri', 'testMongoConnection'],
  ])('sends the %s test to its own request and shows its error', async (engine, error, member) => {
    api.testMongoConnection.mockRejectedValue(new Error('bad uri'));
    open({ name: 'x', type: engine });
    fireEvent.click(screen.getByRole('button', { name: 'Test Connection' }));
    await screen.findByText(error);
    expect(api[member as keyof typeof api]).toHaveBeenCalledTimes(1);
    expect(api.testConnection).not.toHaveBeenCalled();
  });

  it('asks for the deletion of a saved profile and closes', () => {
    const { onDelete, onClose } = open({ id: 'id1', name: 'x', type: 'mysql' });
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(onDelete).toHaveBeenCalledWith('id1');
    expect(onClose).toHaveBeenCalled();
  });

  it('keeps the user input between renders and starts afresh on reopening', async () => {
    const props = { connection: null, onSave: vi.fn(), onClose: vi.fn() };
    const { rerender } = render(<ConnectionDialog isOpen {...props} />);
    fireEvent.change(field('Connection Name'), { target: { value: 'Mine' } });
    rerender(<ConnectionDialog isOpen {...props} />);
    expect(field('Connection Name').value).toBe('Mine');
    rerender(<ConnectionDialog isOpen={false} {...props} />);
    rerender(<ConnectionDialog isOpen {...props} />);
    await waitFor(() => expect(field('Connection Name').value).toBe('LOCAL'));
  });
});

describe('Redis default DB index', () => {
  const redis = { id: 'r', name: 'cache', type: 'redis', host: 'h', port: 6379 };
  it.each([
    ['99', false],
    ['16', false],
    ['-1', false],
    ['1.5', false],
    ['db3', false],
    ['0', true],
    ['15', true],
    [' 7 ', true],
    ['', true],
  ])('index "%s" is accepted: %s', async (value, accepted) => {
    const { onSave } = open({ ...redis, database: value });
    const message = 'The default DB index must be a whole number from 0 to 15.';
    expect(screen.queryByRole('alert')?.textContent ?? '').toBe(accepted ? '' : message);
    expect(field('Default DB Index (0 - 15)').getAttribute('aria-invalid')).toBe(accepted ? null : 'true');
    fireEvent.submit(screen.getByRole('dialog'));
    fireEvent.click(screen.getByRole('button', { name: 'Test Connection' }));
    await waitFor(() => expect(api.testRedisConnection).toHaveBeenCalledTimes(accepted ? 1 : 0));
    expect(onSave).toHaveBeenCalledTimes(accepted ? 1 : 0);
  });

  it('the message goes as soon as the index is mended, and the mended profile saves', () => {
    const { onSave } = open({ ...redis, database: '99' });
    fireEvent.change(field('Default DB Index (0 - 15)'), { target: { value: '9' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.submit(screen.getByRole('dialog'));
    expect(onSave).toHaveBeenCalledWith(expect.objectContaining({ type: 'redis', database: '9' }));
  });
});

describe('name after a SQLite file choice', () => {
  it.each([
    ['Local SQLite', '/data/shop.sqlite3', 'SHOP'],
    ['', 'C:\\dbs\\my.app.db', 'MY.APP'],
    ['LOCAL', 'notes', 'NOTES'],
    ['Local Postgres', '/x/.hidden', '.HIDDEN'],
    ['Local Redis', '/x/a.db', 'Local Redis'],
    ['My DB', '/x/a.db', 'My DB'],
  ])('%j with %s gives %j', (name, path, expected) => {
    expect(nameAfterFileChoice(name, path)).toBe(expected);
  });
});
