import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { CodeStudio } from './CodeStudio';
import { filterSnapshots } from './components/CodeHistoryModal';
import { formatPayload, formatResult } from './components/CodeStudioDrawer';
import type { CodeSnapshot } from './codeFiles';

const SESSION = 'zorva_code_studio_session_v3';

function withFiles(
  files: { id: string; name: string; content: string; language: string }[],
  activeFileId = files[0].id,
) {
  localStorage.setItem(SESSION, JSON.stringify({ files: files.map((f) => ({ ...f, isDirty: false })), activeFileId }));
}

describe('CodeStudio tab', () => {
  test('a new panel: drawer open on its issues, status at Ln 1, Col 1, Pascal demo with no issues', () => {
    render(<CodeStudio />);
    expect(screen.getByRole('tab', { name: /Issues & Linter \(0\)/ })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText(/Zero structural or indentation issues found/)).toBeInTheDocument();
    const status = screen.getByTestId('code-studio-status');
    expect(status).toHaveTextContent('Ln 1, Col 1');
    expect(status).toHaveTextContent('49 lines'); // 48 lines and the empty one after the final line break
    expect(status).toHaveTextContent('Pascal / Delphi');
    expect(screen.queryByRole('tab', { name: 'Console Output' })).toBeNull();
    expect(screen.getByRole('option', { name: 'Pascal / Delphi (.pas, .pp, .dpr, .lpr)' })).toBeInTheDocument();
    expect(screen.getAllByRole('option')).toHaveLength(40);
  });

  test('an unknown language: grey dot, Pascal / Delphi in the status bar', () => {
    withFiles([{ id: 'a', name: 'x.php', content: '<?php echo 1;', language: 'php' }]);
    render(<CodeStudio />);
    expect(screen.getByTestId('code-file-dot')).toHaveStyle({ background: '#8c959f' });
    expect(screen.getByTestId('code-studio-status')).toHaveTextContent('Pascal / Delphi');
  });

  test('Run reads Validate for JSON; SQL runs switch the drawer to issues; the console tab shows for JavaScript', async () => {
    withFiles([
      { id: 's', name: 'q.sql', content: 'SELECT (1', language: 'sql' },
      { id: 'j', name: 'c.json', content: '{"a": 1}', language: 'json' },
      { id: 'js', name: 'a.js', content: 'return 1', language: 'javascript' },
    ]);
    render(<CodeStudio />);
    const run = screen.getByRole('button', { name: 'Run' });
    expect(run).toHaveAttribute('title', 'Run Code in Sandbox');
    expect(screen.getByTestId('issues-badge')).toHaveStyle({ background: '#ef4444' });
    fireEvent.click(screen.getByRole('tab', { name: 'Code Metrics' }));
    await act(async () => fireEvent.click(run));
    expect(screen.getByRole('tab', { name: /Issues & Linter \(1\)/ })).toHaveAttribute('aria-selected', 'true');

    fireEvent.click(screen.getByText('c.json'));
    expect(screen.getByRole('button', { name: 'Validate' })).toHaveAttribute('title', 'Validate & Inspect JSON');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Validate' })));
    expect(screen.getByTestId('console-output')).toHaveTextContent('Valid JSON structure with 1 top-level keys.');
    expect(screen.getByTestId('console-result').textContent).toBe('Result: {\n  "a": 1\n}');
    // The console tab stays once there is output, also on a Pascal file.
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: 'pascal' } });
    expect(screen.getByText('c.pas')).toBeInTheDocument();
    expect(screen.getByRole('tab', { name: 'Console Output' })).toBeInTheDocument();
  });

  test('Indent menu lists three styles in order and closes on a choice; Diagnostics toggles the drawer', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(<CodeStudio />);
    fireEvent.click(screen.getByRole('button', { name: 'Indent' }));
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual([
      'Tabs (Recommended)',
      '2 Spaces',
      '4 Spaces',
    ]);
    fireEvent.click(screen.getByRole('menuitem', { name: '4 Spaces' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByTestId('history-badge')).toHaveTextContent('1');
    fireEvent.click(screen.getByRole('button', { name: /Diagnostics/ }));
    expect(screen.queryByTestId('code-studio-drawer')).toBeNull();
  });

  test('the history dialog lists snapshots with counts per reason, previews and restores', () => {
    render(<CodeStudio />);
    fireEvent.click(screen.getByLabelText('Close EvaluatorDemo.pas'));
    expect(screen.getByRole('button', { name: 'Restore (1)' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /History/ }));
    const dialog = screen.getByRole('dialog', { name: 'Code History & Unsaved Session Recovery' });
    expect(within(dialog).getByRole('button', { name: 'All (1)' })).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Closed Tabs (1)' })).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Autosaves (0)' }));
    expect(within(dialog).getByText('No revisions in history yet.')).toBeInTheDocument();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'All (1)' }));
    expect(within(dialog).getByTestId('history-preview').textContent).toMatch(/^program EvaluatorDemo;/);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Restore to New Tab' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getAllByTestId('code-file-tab').map((t) => t.textContent)).toEqual([
      'Untitled-1.pas',
      'EvaluatorDemo.pas',
    ]);
  });
});

describe('display helpers', () => {
  test.each([
    [1024, '1024 B'],
    [1536, '1.50 KB'],
    [0, '0 B'],
  ])('payload %i → %s', (bytes, text) => {
    expect(formatPayload(bytes)).toBe(text);
  });

  test('results: objects, arrays and null as JSON, the rest as text', () => {
    expect(formatResult(null)).toBe('null');
    expect(formatResult([1])).toBe('[\n  1\n]');
    expect(formatResult('function f() {}')).toBe('function f() {}');
    expect(formatResult(Number.NaN)).toBe('NaN');
  });

  test('history filter: chip by reason, search over name, language and content; blanks search nothing', () => {
    const snap = (id: string, reason: CodeSnapshot['reason'], name: string, content: string): CodeSnapshot => ({
      id,
      fileId: id,
      name,
      content,
      language: 'sql',
      timestamp: 0,
      linesCount: 1,
      reason,
    });
    const list = [
      snap('1', 'auto', 'a.sql', 'SELECT'),
      snap('2', 'close', 'B.txt', 'hello'),
      snap('3', 'format', 'c.py', 'x'),
    ];
    expect(filterSnapshots(list, 'all', '   ').map((s) => s.id)).toEqual(['1', '2', '3']);
    expect(filterSnapshots(list, 'close', '').map((s) => s.id)).toEqual(['2']);
    expect(filterSnapshots(list, 'all', 'b.TXT').map((s) => s.id)).toEqual(['2']);
    expect(filterSnapshots(list, 'all', 'SQL').map((s) => s.id)).toEqual(['1', '2', '3']);
    expect(filterSnapshots(list, 'auto', 'hello')).toEqual([]);
  });
});
