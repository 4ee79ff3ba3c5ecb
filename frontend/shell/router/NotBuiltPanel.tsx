import { Construction } from 'lucide-react';

const KIND_LABELS: Record<string, string> = {
  objects: 'Objects view',
  query: 'Query editor',
  scratchpad: 'Scratchpad editor',
  'table-data': 'Table data editor',
  'mongo-collection': 'MongoDB collection browser',
  'redis-manager': 'Redis browser',
  'table-designer': 'Table designer',
  'view-designer': 'View designer',
  'routine-designer': 'Routine designer',
  erd: 'Diagram viewer',
  advisor: 'Health advisor',
  'server-monitor': 'Server monitor',
  terminal: 'SSH terminal',
  sftp: 'SFTP browser',
  'remote-file-editor': 'Remote file editor',
  'api-client': 'REST API client',
  'code-editor': 'Code Studio',
};

/** Shown for a tab whose panel has not been built in this version yet. */
export function NotBuiltPanel({ kind, title }: { kind: string; title?: string }) {
  return (
    <div className="flex h-full w-full items-center justify-center p-6" data-testid="panel-not-built">
      <div className="flex max-w-[440px] flex-col items-center gap-2 text-center text-[var(--text-muted)]">
        <Construction size={30} />
        <h2 className="text-[14px] font-semibold text-[var(--text-main)]">
          {(KIND_LABELS[kind] ?? kind) + ' is not built yet'}
        </h2>
        <p className="text-[12px]">
          {title
            ? `The tab "${title}" is kept and will open here once this part of ZorvaSQL Studio is available.`
            : null}
        </p>
      </div>
    </div>
  );
}
