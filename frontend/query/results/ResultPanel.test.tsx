import { render, screen } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import ResultPanel from './ResultPanel';

const base = {
  executing: false,
  error: null,
  activeResultSubtab: 'result_0' as const,
  activeResultIdx: 0,
  explainResult: null,
  onSelectSubtab: () => {},
};
const rows = Array.from({ length: 7 }, (_, i) => ({ id: i + 1 }));

describe('result panel', () => {
  test('a result cut at the limit says so above the grid and in the strip; a whole one does not', () => {
    const { rerender } = render(
      <ResultPanel {...base} result={{ success: true, type: 'SELECT', rows, truncated: true, duration: 4 }} />,
    );
    expect(screen.getByTestId('result-truncated')).toHaveTextContent('Showing the first 7 rows');
    expect(screen.getByTestId('result-truncated-count')).toHaveTextContent('Showing the first 7 rows');
    expect(screen.getByTestId('results-grid')).toBeInTheDocument();
    rerender(<ResultPanel {...base} result={{ success: true, type: 'SELECT', rows, duration: 4 }} />);
    expect(screen.queryByTestId('result-truncated')).toBeNull();
    expect(screen.queryByTestId('result-truncated-count')).toBeNull();
  });
});
