import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { MaintainResultsDialog, PasteTableDialog, RenameTableDialog } from './TableDialogs';
import { NewDatabaseDialog } from './DatabaseDialogs';

describe('paste / duplicate dialog', () => {
  test('reopening shows the new proposed name, not the text typed before; blanks keep Confirm disabled; Enter does not submit', () => {
    const onConfirm = vi.fn();
    const props = { sourceTable: 'orders', sourceDb: 'shop', onConfirm, onClose: vi.fn() };
    const { rerender } = render(<PasteTableDialog isOpen defaultNewName="orders_copy1" {...props} />);
    const field = () => screen.getByTestId('paste-table-name') as HTMLInputElement;
    fireEvent.change(field(), { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: /Confirm/ })).toBeDisabled();
    fireEvent.keyDown(field(), { key: 'Enter' });
    rerender(<PasteTableDialog isOpen={false} defaultNewName="orders_copy1" {...props} />);
    rerender(<PasteTableDialog isOpen defaultNewName="orders_copy2" defaultWithData={false} {...props} />);
    expect(field().value).toBe('orders_copy2');
    fireEvent.change(field(), { target: { value: '  x  ' } });
    fireEvent.click(screen.getByRole('button', { name: /Confirm/ }));
    expect(onConfirm).toHaveBeenCalledExactlyOnceWith('x', false);
  });
});

describe('rename dialog', () => {
  test.each([
    ['orders', true],
    [' orders  ', true],
    ['   ', true],
    ['orders2', false],
  ])('"%s" → Rename disabled %s', (value, disabled) => {
    render(<RenameTableDialog isOpen currentName="orders" onConfirm={vi.fn()} onClose={vi.fn()} />);
    fireEvent.change(screen.getByTestId('rename-table-name'), { target: { value } });
    expect(screen.getByRole('button', { name: 'Rename' }).hasAttribute('disabled')).toBe(disabled);
  });
  test('Enter does not close it; Escape does', () => {
    const onClose = vi.fn();
    render(<RenameTableDialog isOpen currentName="orders" onConfirm={vi.fn()} onClose={onClose} />);
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe('maintenance results dialog', () => {
  test('Enter closes it; a row without text shows OK; no rows shows the placeholder line', () => {
    const onClose = vi.fn();
    const { rerender } = render(
      <MaintainResultsDialog
        isOpen
        tableName="t"
        database="d"
        action="CHECK"
        rows={[{ Msg_type: 'status' }]}
        duration={4}
        onClose={onClose}
      />,
    );
    expect(screen.getByTestId('maintain-row')).toHaveTextContent('d.tcheckstatusOK');
    expect(screen.getByTestId('maintain-status')).toHaveTextContent('Completed with Warnings');
    rerender(<MaintainResultsDialog isOpen tableName="t" database="d" action="CHECK" rows={[]} onClose={onClose} />);
    expect(screen.getByText('Command completed without message output.')).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe('new database dialog', () => {
  test('Create Database is disabled for a name of blanks', () => {
    const setName = vi.fn();
    const base = {
      isOpen: true,
      onClose: vi.fn(),
      setNewDbName: setName,
      newDbCharset: 'utf8mb4',
      setNewDbCharset: vi.fn(),
      newDbCollation: 'utf8mb4_unicode_ci',
      setNewDbCollation: vi.fn(),
      onCreate: vi.fn(),
    };
    const { rerender } = render(<NewDatabaseDialog {...base} newDbName="   " />);
    expect(screen.getByRole('button', { name: 'Create Database' })).toBeDisabled();
    rerender(<NewDatabaseDialog {...base} newDbName="shop" />);
    expect(screen.getByRole('button', { name: 'Create Database' })).toBeEnabled();
    expect(screen.getByTestId('new-database-charset')).toHaveTextContent('utf8mb4 (Recommended)');
  });
});
