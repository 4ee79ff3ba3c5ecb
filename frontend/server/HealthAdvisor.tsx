// The health advisor tab: one scan of the server, a score with its label, four cards that filter the
// sections, fragmentation with per-table optimize, unused indexes, risky accounts and key variables.
import { AlertTriangle, Database, HardDrive, Loader2, RefreshCw, Settings2, ShieldCheck, Zap } from 'lucide-react';
import type { ConnectionProfile } from './deps';
import { findings, formatBytes, listOf, toggleSection, wastedSpace, type AdvisorSection } from './advisorModel';
import {
  AMBER,
  BLUE,
  FragmentationSection,
  GREEN,
  GREEN_BG,
  IndexSection,
  PURPLE,
  RED,
  SecuritySection,
  VariableSection,
} from './AdvisorSections';
import { useHealthAdvisor } from './useHealthAdvisor';

export interface HealthAdvisorProps {
  connection?: ConnectionProfile | null;
}

export function HealthAdvisor({ connection }: HealthAdvisorProps) {
  const { loading, report, optimizingKey, lastScanned, section, setSection, scan, score, optimize } =
    useHealthAdvisor(connection);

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
        <span style={{ color: 'var(--text-muted)' }}>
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
          <FragmentationSection rows={fragmentation} optimizingKey={optimizingKey} onOptimize={optimize} />
        ) : null}
        {shows('indexes') ? <IndexSection rows={indexes} /> : null}
        {shows('security') ? <SecuritySection rows={security} /> : null}
        {shows('variables') ? <VariableSection rows={variables} /> : null}
      </div>
    </div>
  );
}

export default HealthAdvisor;
