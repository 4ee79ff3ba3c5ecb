import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({
  getViewDDL: vi.fn(),
  getRoutineDDL: vi.fn(),
  executeDDL: vi.fn(),
  executeQuery: vi.fn(),
  getSchemaObjects: vi.fn(),
}));
vi.mock('../core/api', () => ({ backendApi: api }));

import RoutineDesigner, { routineKind } from './RoutineDesigner';
import ViewDesigner from './ViewDesigner';

const conn = { id: 'c', type: 'mysql' };

beforeEach(() => {
  vi.clearAllMocks();
  api.getSchemaObjects.mockResolvedValue({ success: true, tables: [] });
  api.executeQuery.mockResolvedValue({ success: true, rows: [{ one: 1 }], fields: [{ name: 'one' }], duration: 1 });
  api.getViewDDL.mockResolvedValue({ success: true, ddl: 'CREATE OR REPLACE VIEW `d`.`v` AS SELECT 1' });
  api.getRoutineDDL.mockResolvedValue({ success: true, ddl: 'CREATE FUNCTION `d`.`f`() RETURNS INT RETURN 1' });
});

describe('routine save text', () => {
  test('only PROCEDURE and FUNCTION are routine kinds', () => {
    expect(routineKind(undefined)).toBe('PROCEDURE');
    expect(routineKind('function')).toBe('FUNCTION');
    expect(routineKind('PROCEDURE; DROP DATABASE d')).toBeNull();
  });

  test('save sends the edited definition alone; a failed save shows the service error', async () => {
    api.executeDDL.mockResolvedValue({
      success: false,
      error: 'Syntax error. The previous definition of f was restored.',
    });
    render(<RoutineDesigner connection={conn} database="d" routineName="f" routineType="FUNCTION" />);
    fireEvent.click(await screen.findByText('Save FUNCTION'));
    expect(await screen.findByTestId('designer-error')).toHaveTextContent('was restored');
    expect(api.executeDDL).toHaveBeenCalledWith(conn, 'CREATE FUNCTION `d`.`f`() RETURNS INT RETURN 1', {
      database: 'd',
      routineName: 'f',
      routineType: 'FUNCTION',
    });
  });

  test('an unknown type never reaches the service', async () => {
    render(<RoutineDesigner connection={conn} database="d" routineName="f" routineType="TRIGGER" />);
    expect(await screen.findByTestId('designer-error')).toHaveTextContent('Unknown routine type');
    expect(api.getRoutineDDL).not.toHaveBeenCalled();
  });
});

describe('view designer', () => {
  test('saves in the view database and previews with the name quoted', async () => {
    api.executeDDL.mockResolvedValue({ success: true });
    render(<ViewDesigner connection={conn} database="d" viewName="v`w" />);
    fireEvent.click(await screen.findByText('Save View'));
    expect(await screen.findByText('View definition saved successfully!')).toBeInTheDocument();
    expect(api.executeDDL).toHaveBeenCalledWith(conn, 'CREATE OR REPLACE VIEW `d`.`v` AS SELECT 1', { database: 'd' });
    fireEvent.click(screen.getByText('Preview Data'));
    expect(api.executeQuery).toHaveBeenCalledWith(conn, 'd', 'SELECT * FROM `v``w` LIMIT 200');
  });
});
