// The health advisor's report sections: table fragmentation with per-table optimize, unused indexes,
// risky accounts and key variables, each a titled card over the rows of the service's scan.
import { HardDrive, Loader2, Settings2, ShieldAlert, ShieldCheck, Zap } from 'lucide-react';
import { formatBytes, formatVariableValue, isNoteRow, variableHint } from './advisorModel';

export const AMBER = '#d97706';
export const GREEN = '#1a7f37';
export const BLUE = '#0969da';
export const RED = '#cf222e';
export const PURPLE = '#8250df';
export const GREEN_BG = 'rgba(26, 127, 55, 0.12)';

type Row = Record<string, unknown>;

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

const noteCell = (row: Row, span: number, i: number) => (
  <tr key={`note-${i}`} style={{ background: rowBg(i) }}>
    <td colSpan={span} className="px-3 py-1.5 italic" style={{ color: 'var(--text-muted)' }} data-testid="advisor-note">
      {text(row.error)}
    </td>
  </tr>
);

export function FragmentationSection({
  rows: fragmentation,
  optimizingKey,
  onOptimize: optimize,
}: {
  rows: Row[];
  optimizingKey: string | null;
  onOptimize: (schema: string, table: string) => Promise<void>;
}) {
  return (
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
                <tr key={`${schema}.${table}.${i}`} style={{ background: rowBg(i) }} data-testid="fragmentation-row">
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
  );
}

export function IndexSection({ rows: indexes }: { rows: Row[] }) {
  return (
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
                    Index has not been accessed during server uptime. Consider evaluating before dropping to speed up
                    writes.
                  </td>
                </tr>
              ),
            )}
          </tbody>
        </table>
      )}
    </Section>
  );
}

export function SecuritySection({ rows: security }: { rows: Row[] }) {
  return (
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
  );
}

export function VariableSection({ rows: variables }: { rows: Row[] }) {
  return (
    <Section title="Key Server Runtime Variables & Memory Allocation" icon={<Settings2 size={15} color={PURPLE} />}>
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
                      <span className="ml-1 text-[11px]" style={{ color: 'var(--text-muted)' }}>{`(${v.detail})`}</span>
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
  );
}
