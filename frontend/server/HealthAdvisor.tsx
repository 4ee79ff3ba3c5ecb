// The health advisor tab: one scan of the server, a score with its label, four cards that filter the
// sections, fragmentation with per-table optimize, unused indexes, risky accounts and key variables.
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  AlertTriangle,
  Database,
  HardDrive,
  Loader2,
  RefreshCw,
  Settings2,
  ShieldAlert,
  ShieldCheck,
  Zap,
} from 'lucide-react';
import { backendApi, type AdvisorReport, type ConnectionProfile, showError, showToast } from './deps';
import {
  advisorScore,
  findings,
  formatBytes,
  formatVariableValue,
  isNoteRow,
  listOf,
  toggleSection,
  variableHint,
  wastedSpace,
  type AdvisorSection,
} from './advisorModel';

const AMBER = '#d97706';
const GREEN = '#1a7f37';
const BLUE = '#0969da';
const RED = '#cf222e';
const PURPLE = '#8250df';
const GREEN_BG = 'rgba(26, 127, 55, 0.12)';

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

function Section({
  title,
  suffix,
  icon,
  children,
}: {
  title: string;
  suffix?: string;
  icon: React.ReactNode;
  children: React.ReactNode;
}) {
  return (
    <section className="rounded-lg border" style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}>
      <h3
        className="flex items-center gap-2 border-b px-4 py-2 font-semibold"
        style={{ borderColor: 'var(--border-light)' }}
      >
        {icon} {title}{' '}
        {suffix ? (
          <span className="font-normal" style={{ color: 'var(--text-muted)' }}>
            {suffix}
          </span>
        ) : null}
      </h3>
      <div className="p-2">{children}</div>
    </section>
  );
}

const rowBg = (i: number) => (i % 2 ? 'var(--bg-subbar)' : 'var(--bg-window)');

export interface HealthAdvisorProps {
  connection?: ConnectionProfile | null;
}

export function HealthAdvisor({ connection }: HealthAdvisorProps) {
  const [loading, setLoading] = useState(true);
  const [report, setReport] = useState<AdvisorReport | null>(null);
  const [optimizingKey, setOptimizingKey] = useState<string | null>(null);
  const [lastScanned, setLastScanned] = useState<Date | null>(null);
  const [section, setSection] = useState<AdvisorSection>('all');

  const scan = useCallback(async () => {
    if (!connection) {
      setLoading(false);
      return;
    }
    setLoading(true);
    try {
      const reply = await backendApi.scanDatabaseAdvisor(connection);
      if (reply?.error) showError(reply.error, 'Advisor Scan Failed');
      else {
        setReport(reply ?? {});
        setLastScanned(new Date());
      }
    } catch (e) {
      showError(e instanceof Error ? e.message : String(e), 'Advisor Error');
    } finally {
      setLoading(false);
    }
  }, [connection]);

  useEffect(() => {
    void scan();
  }, [scan]);

  const score = useMemo(() => advisorScore(report), [report]);

  const optimize = async (schema: string, table: string) => {
    if (!connection) return;
    setOptimizingKey(`${schema}.${table}`);
    try {
      const reply = await backendApi.optimizeTable(connection, schema, table);
      if (reply?.success) {
        showToast(`Table ${table} optimized successfully`, 'success');
        void scan();
      } else showError(reply?.error || 'Failed to optimize table', 'Optimize Error');
    } catch (e) {
      showError(e instanceof Error ? e.message : String(e), 'Optimize Error');
    } finally {
      setOptimizingKey(null);
    }
  };

  if (loading && !report) {
    return (
      <div
        className="flex h-full w-full flex-col items-center justify-center gap-2"
        style={{ background: 'var(--bg-window)', color: 'var(--text-main)' }}
      >
        <Loader2 className="animate-spin" size={26} />
        <div className="font-semibold">Scanning Database Health & Performance...</div>
        <div style={{ color: 'var(--text-muted)' }}>
          Analyzing table fragmentation, indexes, security, and runtime variables
        </div>
      </div>
    );
  }
  if (!report) {
    return (
      <div
        className="flex h-full w-full flex-col items-center justify-center gap-3"
        style={{ background: 'var(--bg-window)', color: 'var(--text-main)' }}
      >
        <div>Failed to load advisor report</div>
        <button
          type="button"
          className="rounded border px-3 py-1"
          style={{ borderColor: 'var(--border)' }}
          onClick={() => void scan()}
        >
          Try Again
        </button>
      </div>
    );
  }

  const fragmentation = listOf(report.fragmentation);
  const indexes = listOf(report.missingIndexes);
  const security = listOf(report.security);
  const variables = listOf(report.variables);
  const indexCount = findings(indexes).length;
  const riskCount = findings(security).length;
  const wasted = wastedSpace(report);
  const shows = (s: AdvisorSection) => section === 'all' || section === s;

  const cards: Array<{
    key: AdvisorSection;
    label: string;
    value: string;
    color: string;
    bg: string;
    icon: React.ReactNode;
    valueColor?: string;
  }> = [
    {
      key: 'fragmentation',
      label: 'Wasted Free Space',
      value: formatBytes(wasted),
      color: wasted > 0 ? AMBER : GREEN,
      bg: wasted > 0 ? 'rgba(217, 119, 6, 0.12)' : GREEN_BG,
      icon: <HardDrive size={18} color={wasted > 0 ? AMBER : GREEN} />,
    },
    {
      key: 'indexes',
      label: 'Unused Indexes',
      value: `${indexCount} items`,
      color: BLUE,
      bg: indexes.length > 0 ? 'rgba(9, 105, 218, 0.12)' : GREEN_BG,
      icon: <Zap size={18} color={BLUE} />,
    },
    {
      key: 'security',
      label: 'Security Warnings',
      value: `${riskCount} warnings`,
      color: security.length ? RED : GREEN,
      valueColor: security.length ? RED : undefined,
      bg: security.length ? 'rgba(207, 34, 46, 0.12)' : GREEN_BG,
      icon: security.length ? <AlertTriangle size={18} color={RED} /> : <ShieldCheck size={18} color={GREEN} />,
    },
    {
      key: 'variables',
      label: 'Key Variables Tuned',
      value: `${variables.length} variables`,
      color: PURPLE,
      bg: 'rgba(130, 80, 223, 0.12)',
      icon: <Settings2 size={18} color={PURPLE} />,
    },
  ];

  const noteCell = (row: Record<string, unknown>, span: number, i: number) => (
    <tr key={`note-${i}`} style={{ background: rowBg(i) }}>
      <td
        colSpan={span}
        className="px-3 py-1.5 italic"
        style={{ color: 'var(--text-muted)' }}
        data-testid="advisor-note"
      >
        {text(row.error)}
      </td>
    </tr>
  );

  return (
    <div
      className="flex h-full w-full flex-col overflow-auto"
      style={{ background: 'var(--bg-window)', color: 'var(--text-main)', fontFamily: 'var(--font-mac)' }}
      data-testid="health-advisor"
    >
      <div
        className="flex flex-wrap items-center gap-3 border-b px-4 py-2"
        style={{ borderColor: 'var(--border)', background: 'var(--bg-subbar)' }}
      >
        <Database size={16} />
        <span className="font-semibold">Database Health Advisor</span>
        <span style={{ color: 'var(--text-sub)' }}>
          Target: <b>{connection?.name}</b>
        </span>
        {lastScanned ? (
          <span style={{ color: 'var(--text-muted)' }}>{`• Last scanned ${lastScanned.toLocaleTimeString()}`}</span>
        ) : null}
        <span className="flex-1" />
        <span
          data-testid="advisor-score"
          className="flex items-center gap-1.5 rounded-full border px-2.5 py-0.5 text-[12px] font-semibold"
          style={{ color: score.color, background: score.badgeBg, borderColor: `${score.color}40` }}
        >
          <span className="inline-block h-2 w-2 rounded-full" style={{ background: score.color }} />
          {`Score: ${score.score}/100 (${score.label})`}
        </span>
        <button
          type="button"
          title="Rescan database health recommendations"
          disabled={loading}
          onClick={() => void scan()}
          className="flex items-center gap-1 rounded border px-2 py-1 disabled:opacity-60"
          style={{ borderColor: 'var(--border)' }}
        >
          <RefreshCw size={13} className={loading ? 'animate-spin' : ''} /> Rescan
        </button>
      </div>

      <div className="grid gap-3 p-4" style={{ gridTemplateColumns: 'repeat(auto-fit, minmax(200px, 1fr))' }}>
        {cards.map((c) => (
          <button
            key={c.key}
            type="button"
            data-testid={`advisor-card-${c.key}`}
            aria-pressed={section === c.key}
            onClick={() => setSection((s) => toggleSection(s, c.key))}
            className="flex items-center gap-3 rounded-lg border px-3 py-2 text-left"
            style={{ borderColor: section === c.key ? BLUE : 'var(--border)', background: 'var(--bg-card)' }}
          >
            <span className="flex h-9 w-9 items-center justify-center rounded-lg" style={{ background: c.bg }}>
              {c.icon}
            </span>
            <span className="flex flex-col">
              <span className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
                {c.label}
              </span>
              <span className="text-[15px] font-semibold" style={{ color: c.valueColor }}>
                {c.value}
              </span>
            </span>
          </button>
        ))}
      </div>

      <div className="flex flex-col gap-4 px-4 pb-6">
        {shows('fragmentation') ? (
          <Section
            title="Table Fragmentation & Storage Reclamation"
            suffix={`(${fragmentation.length} tables with free extent space)`}
            icon={<HardDrive size={15} color={AMBER} />}
          >
            {fragmentation.length === 0 ? (
              <div className="px-3 py-2" style={{ color: GREEN }}>
                No significant fragmentation found. Table extents are compact and storage is healthy.
              </div>
            ) : (
              <table className="w-full text-[12px]" data-testid="advisor-fragmentation">
                <thead>
                  <tr style={{ color: 'var(--text-muted)' }}>
                    <th className="px-3 py-1 text-left">Schema</th>
                    <th className="px-3 py-1 text-left">Table</th>
                    <th className="px-3 py-1 text-right">Data Length</th>
                    <th className="px-3 py-1 text-right">Wasted / Free Space</th>
                    <th className="px-3 py-1 text-center" style={{ width: 120 }}>
                      Action
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {fragmentation.map((r, i) => {
                    const schema = text(r.TABLE_SCHEMA);
                    const table = text(r.TABLE_NAME);
                    const busy = optimizingKey === `${schema}.${table}`;
                    return (
                      <tr
                        key={`${schema}.${table}.${i}`}
                        style={{ background: rowBg(i) }}
                        data-testid="fragmentation-row"
                      >
                        <td className="px-3 py-1">{schema}</td>
                        <td className="px-3 py-1">{table}</td>
                        <td className="px-3 py-1 text-right">{formatBytes(r.DATA_LENGTH)}</td>
                        <td className="px-3 py-1 text-right font-semibold" style={{ color: AMBER }}>
                          {formatBytes(r.DATA_FREE)}
                        </td>
                        <td className="px-3 py-1 text-center">
                          <button
                            type="button"
                            disabled={busy}
                            onClick={() => void optimize(schema, table)}
                            className="inline-flex items-center gap-1 rounded border px-2 py-0.5 disabled:opacity-60"
                            style={{ borderColor: 'var(--border)' }}
                          >
                            {busy ? (
                              <>
                                <Loader2 size={12} className="animate-spin" /> Optimizing...
                              </>
                            ) : (
                              'Optimize'
                            )}
                          </button>
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
          </Section>
        ) : null}

        {shows('indexes') ? (
          <Section
            title="Unused & Redundant Indexes"
            suffix="(Detected via MySQL Performance Schema / Sys)"
            icon={<Zap size={15} color={BLUE} />}
          >
            {indexes.length === 0 ? (
              <div className="px-3 py-2" style={{ color: GREEN }}>
                No unused or redundant indexes detected.
              </div>
            ) : (
              <table className="w-full text-[12px]" data-testid="advisor-indexes">
                <thead>
                  <tr style={{ color: 'var(--text-muted)' }}>
                    <th className="px-3 py-1 text-left">Schema</th>
                    <th className="px-3 py-1 text-left">Table Name</th>
                    <th className="px-3 py-1 text-left">Index Name</th>
                    <th className="px-3 py-1 text-left">Recommendation</th>
                  </tr>
                </thead>
                <tbody>
                  {indexes.map((r, i) =>
                    isNoteRow(r) ? (
                      noteCell(r, 4, i)
                    ) : (
                      <tr
                        key={`${text(r.object_schema)}.${text(r.object_name)}.${text(r.index_name)}.${i}`}
                        style={{ background: rowBg(i) }}
                      >
                        <td className="px-3 py-1">{text(r.object_schema)}</td>
                        <td className="px-3 py-1">{text(r.object_name)}</td>
                        <td className="px-3 py-1 font-mono" style={{ color: BLUE }}>
                          {text(r.index_name)}
                        </td>
                        <td className="px-3 py-1">
                          Index has not been accessed during server uptime. Consider evaluating before dropping to speed
                          up writes.
                        </td>
                      </tr>
                    ),
                  )}
                </tbody>
              </table>
            )}
          </Section>
        ) : null}

        {shows('security') ? (
          <Section
            title="Security & User Privilege Audit"
            icon={security.length ? <ShieldAlert size={15} color={RED} /> : <ShieldCheck size={15} color={GREEN} />}
          >
            {security.length === 0 ? (
              <div className="px-3 py-2" style={{ color: GREEN }}>
                No severe user account security vulnerabilities detected.
              </div>
            ) : (
              <div className="flex flex-col gap-2" data-testid="advisor-security">
                {security.map((r, i) =>
                  isNoteRow(r) ? (
                    <div
                      key={`note-${i}`}
                      className="px-3 py-1.5 italic"
                      style={{ color: 'var(--text-muted)' }}
                      data-testid="advisor-note"
                    >
                      {text(r.error)}
                    </div>
                  ) : (
                    <div
                      key={`${text(r.user)}@${text(r.host)}.${i}`}
                      className="flex items-center gap-2 rounded border px-3 py-2"
                      style={{ borderColor: 'rgba(207, 34, 46, 0.3)', background: 'rgba(207, 34, 46, 0.06)' }}
                    >
                      <b>{`'${text(r.user)}'@'${text(r.host)}'`}</b>
                      <span className="flex-1">uses weak authentication or wildcard host (%)</span>
                      <span className="rounded px-2 py-0.5 text-[11px] text-white" style={{ background: RED }}>
                        Security Risk
                      </span>
                    </div>
                  ),
                )}
              </div>
            )}
          </Section>
        ) : null}

        {shows('variables') ? (
          <Section
            title="Key Server Runtime Variables & Memory Allocation"
            icon={<Settings2 size={15} color={PURPLE} />}
          >
            {variables.length === 0 ? (
              <div className="px-3 py-2" style={{ color: 'var(--text-muted)' }}>
                No variables scanned.
              </div>
            ) : (
              <table className="w-full text-[12px]" data-testid="advisor-variables">
                <thead>
                  <tr style={{ color: 'var(--text-muted)' }}>
                    <th className="px-3 py-1 text-left">Variable Name</th>
                    <th className="px-3 py-1 text-left">Configured Value</th>
                    <th className="px-3 py-1 text-left">Description & Tuning Hint</th>
                  </tr>
                </thead>
                <tbody>
                  {variables.map((r, i) => {
                    const name = text(r.Variable_name);
                    const v = formatVariableValue(name, r.Value);
                    return (
                      <tr key={`${name}.${i}`} style={{ background: rowBg(i) }}>
                        <td className="px-3 py-1 font-mono" style={{ color: BLUE }}>
                          {name}
                        </td>
                        <td className="px-3 py-1">
                          {v.display}
                          {v.detail ? (
                            <span
                              className="ml-1 text-[11px]"
                              style={{ color: 'var(--text-muted)' }}
                            >{`(${v.detail})`}</span>
                          ) : null}
                        </td>
                        <td className="px-3 py-1">{variableHint(name)}</td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
          </Section>
        ) : null}
      </div>
    </div>
  );
}

export default HealthAdvisor;
