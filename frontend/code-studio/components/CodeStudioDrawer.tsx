import { AlertCircle, AlertTriangle, Info, X } from 'lucide-react';
import type { CodeDiagnostics, CodeIssue, CodeRunResult, IndentStyle } from '../types';
import type { DrawerTab } from '../codeFiles';

// Text in the drawer's status colours: on the light background each takes a darker shade, so it stays readable.
const textColours = (dark: boolean) =>
  dark ? { ok: '#16a34a', warn: '#f59e0b', error: '#ef4444' } : { ok: '#15803d', warn: '#b45309', error: '#b91c1c' };

const DRAWER_TAB_NAMES: Record<DrawerTab, string> = {
  issues: 'Issues & Linter',
  indentation: 'Indentation Report',
  metrics: 'Code Metrics',
  output: 'Console Output',
};

export const SEVERITY_COLORS: Record<CodeIssue['severity'], string> = {
  error: '#ef4444',
  warning: '#f59e0b',
  info: '#3b82f6',
};

/** A byte count as the metrics card shows it: "1024 B", "1.50 KB". */
export function formatPayload(bytes: number): string {
  return bytes > 1024 ? `${(bytes / 1024).toFixed(2)} KB` : `${bytes} B`;
}

/** A run's value as the console shows it: objects, arrays and null as indented JSON, anything else as text. */
export function formatResult(value: unknown): string {
  if (typeof value === 'object') {
    try {
      return JSON.stringify(value, null, 2);
    } catch {
      return String(value);
    }
  }
  return String(value);
}

export interface CodeStudioDrawerProps {
  tab: DrawerTab;
  isDark: boolean;
  evalResult: CodeDiagnostics | null;
  consoleOutput: CodeRunResult | null;
  showConsoleTab: boolean;
  onTab: (tab: DrawerTab) => void;
  onClose: () => void;
  onFix: (style: IndentStyle) => void;
}

function Card({ label, value, color }: { label: string; value: string | number; color?: string }) {
  return (
    <div className="flex min-w-[120px] flex-col gap-0.5 rounded border border-[var(--border-color)] px-3 py-2">
      <span className="text-[10px] uppercase tracking-wide text-[var(--text-muted)]">{label}</span>
      <span className="text-[14px] font-semibold" style={color ? { color } : undefined}>
        {value}
      </span>
    </div>
  );
}

function SeverityIcon({ severity }: { severity: CodeIssue['severity'] }) {
  const color = SEVERITY_COLORS[severity];
  if (severity === 'error') return <AlertCircle size={13} color={color} />;
  if (severity === 'warning') return <AlertTriangle size={13} color={color} />;
  return <Info size={13} color={color} />;
}

export function CodeStudioDrawer(p: CodeStudioDrawerProps) {
  const issues = p.evalResult?.issues ?? [];
  const hasErrors = issues.some((i) => i.severity === 'error');
  const ind = p.evalResult?.indentation;
  const metrics = p.evalResult?.metrics;
  const tabButton = (tab: DrawerTab, label: React.ReactNode) => (
    <button
      type="button"
      role="tab"
      aria-selected={p.tab === tab}
      className="flex items-center gap-1 border-b-2 px-3 py-1.5 text-[11px] font-semibold"
      style={{ borderColor: p.tab === tab ? '#0969da' : 'transparent', color: p.tab === tab ? '#0969da' : undefined }}
      onClick={() => p.onTab(tab)}
    >
      {label}
    </button>
  );
  const out = p.consoleOutput;
  const text = textColours(p.isDark);
  return (
    <div
      className="flex shrink-0 flex-col text-[12px]"
      style={{
        height: 180,
        borderTop: `1px solid ${p.isDark ? '#2d2d30' : '#d0d7de'}`,
        background: p.isDark ? '#1e1e20' : '#ffffff',
        color: p.isDark ? '#d4d4d4' : '#1f2328',
      }}
      data-testid="code-studio-drawer"
    >
      <div className="flex shrink-0 items-center justify-between border-b border-[var(--border-color)] pr-2">
        <div className="flex items-center" role="tablist">
          {tabButton(
            'issues',
            <>
              <AlertCircle size={12} color={hasErrors ? '#ef4444' : undefined} />
              {`Issues & Linter (${issues.length})`}
            </>,
          )}
          {tabButton('indentation', 'Indentation Report')}
          {tabButton('metrics', 'Code Metrics')}
          {p.showConsoleTab ? tabButton('output', 'Console Output') : null}
        </div>
        <div className="flex items-center gap-2 text-[11px] text-[var(--text-muted)]">
          <span>{`Dominant: ${ind?.dominantStyle ?? 'none'}`}</span>
          <button type="button" aria-label="Close drawer" onClick={p.onClose}>
            <X size={13} />
          </button>
        </div>
      </div>
      <div
        className="min-h-0 flex-1 overflow-auto px-3 py-2"
        role="tabpanel"
        aria-label={DRAWER_TAB_NAMES[p.tab]}
        tabIndex={0}
        data-testid={`drawer-${p.tab}`}
      >
        {p.tab === 'issues' ? (
          issues.length === 0 ? (
            <div style={{ color: text.ok }}>
              Zero structural or indentation issues found. Code structure is balanced &amp; consistent!
            </div>
          ) : (
            <ul className="flex flex-col gap-1">
              {issues.map((issue) => (
                <li
                  key={issue.id}
                  className="flex items-start gap-2 rounded px-2 py-1"
                  style={{ background: `${SEVERITY_COLORS[issue.severity]}14` }}
                  data-testid="code-issue"
                >
                  <SeverityIcon severity={issue.severity} />
                  <div className="flex min-w-0 flex-col">
                    <div className="flex items-center gap-2">
                      <span
                        className="rounded px-1 text-[10px] font-bold"
                        style={{ background: `${SEVERITY_COLORS[issue.severity]}33` }}
                      >
                        {`Line ${issue.line}${issue.column !== undefined ? `:${issue.column}` : ''}`}
                      </span>
                      <span>{issue.message}</span>
                    </div>
                    {issue.snippet ? (
                      <code className="font-mono text-[11px] text-[var(--text-muted)]">{`\`${issue.snippet}\``}</code>
                    ) : null}
                  </div>
                </li>
              ))}
            </ul>
          )
        ) : null}
        {p.tab === 'indentation' ? (
          <div className="flex flex-col gap-2">
            <div className="flex flex-wrap gap-2">
              <Card label="Dominant Style" value={(ind?.dominantStyle ?? 'none').toUpperCase()} />
              <Card label="Indented Lines" value={ind?.totalIndentedLines ?? 0} />
              <Card label="Spaces / Tabs Ratio" value={`${ind?.spaceCount ?? 0} spaces / ${ind?.tabCount ?? 0} tabs`} />
              <Card label="Max Indent Depth" value={`${ind?.maxDepth ?? 0} levels`} />
              <Card
                label="Mixed Indent Lines"
                value={ind?.mixedLines.length ?? 0}
                color={(ind?.mixedLines.length ?? 0) > 0 ? '#ef4444' : '#16a34a'}
              />
            </div>
            {ind && ind.mixedLines.length > 0 ? (
              <div>{`Lines with mixed tabs and spaces: ${ind.mixedLines.join(', ')}`}</div>
            ) : null}
            <div className="flex flex-wrap gap-2">
              <button type="button" className="btn-secondary" onClick={() => p.onFix('2spaces')}>
                Reformat with 2 Spaces
              </button>
              <button type="button" className="btn-secondary" onClick={() => p.onFix('4spaces')}>
                Reformat with 4 Spaces (Pascal/Java/Go standard)
              </button>
              <button type="button" className="btn-secondary" onClick={() => p.onFix('tabs')}>
                Reformat with Tabs
              </button>
            </div>
          </div>
        ) : null}
        {p.tab === 'metrics' ? (
          <div className="flex flex-wrap gap-2">
            <Card label="Total Lines" value={metrics?.totalLines ?? 0} />
            <Card label="Code Lines" value={metrics?.codeLines ?? 0} />
            <Card label="Comment Lines" value={metrics?.commentLines ?? 0} />
            <Card label="Empty Lines" value={metrics?.emptyLines ?? 0} />
            <Card label="Words" value={metrics?.words ?? 0} />
            <Card label="Characters" value={metrics?.characters ?? 0} />
            <Card label="Payload Size" value={formatPayload(metrics?.bytes ?? 0)} />
          </div>
        ) : null}
        {p.tab === 'output' ? (
          !out ? (
            <div className="text-[var(--text-muted)]">
              Click "Run Script" or "Validate JSON" to test execution output.
            </div>
          ) : (
            <div className="flex flex-col gap-1 font-mono text-[12px]" data-testid="console-output">
              {typeof out.timeMs === 'number' ? (
                <div style={{ color: text.ok }}>{`✓ Script completed in ${out.timeMs}ms`}</div>
              ) : null}
              {out.error ? (
                <div
                  className="whitespace-pre-wrap rounded border border-[#ef4444] bg-[#ef444414] px-2 py-1"
                  style={{ color: text.error }}
                  data-testid="console-error"
                >
                  {out.error}
                </div>
              ) : null}
              {out.logs.map((log, k) => (
                <div
                  key={k}
                  className="whitespace-pre-wrap"
                  style={{ color: log.type === 'error' ? text.error : log.type === 'warn' ? text.warn : undefined }}
                  data-testid="console-log"
                >
                  {log.text}
                </div>
              ))}
              {'result' in out && out.result !== undefined ? (
                <div
                  className="whitespace-pre-wrap rounded border border-[var(--border-color)] px-2 py-1"
                  data-testid="console-result"
                >
                  {`Result: ${formatResult(out.result)}`}
                </div>
              ) : null}
            </div>
          )
        ) : null}
      </div>
    </div>
  );
}
