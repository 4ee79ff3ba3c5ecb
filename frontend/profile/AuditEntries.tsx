// The audit log viewer's activity trail: category chips, the search, the records table and the chosen
// record's details. The records are a list of one tab stop: Up/Down, Home/End and the page keys move the
// chosen row (its details follow), Enter chooses the active row as a click does.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { Check, Copy, Database, Loader2, RefreshCw, Search, Trash2, X } from 'lucide-react';
import { isListKey, ListRow, ListTable, movedRow, rowsPerPage, type AuditRecord } from './deps';
import { AUDIT_CATEGORIES, categoryColours, statusColour } from './auditView';
import { clearAuditView, type AuditRecords, type AuditView, type SqlCopy } from './useAuditLog';

const muted = { color: 'var(--text-muted)' };

function CategoryChip({ category }: { category: string }) {
  const c = categoryColours(category);
  return (
    <span
      className="inline-block max-w-full truncate rounded px-1 py-px align-middle text-[9px] font-bold"
      style={{ color: c.color, background: c.background, border: `1px solid ${c.border}` }}
    >
      {category}
    </span>
  );
}

/** Where `record` is in `list`: the same object, else the record of the same id (after a reload). */
function indexOfRecord(list: readonly AuditRecord[], record: AuditRecord | null): number {
  if (!record) return -1;
  const same = list.indexOf(record);
  if (same >= 0 || record.id === undefined || record.id === null) return same;
  return list.findIndex((r) => r.id === record.id);
}

interface EntriesProps {
  records: AuditRecords;
  view: AuditView;
  sqlCopy: SqlCopy;
  dark: boolean;
}

export function AuditEntries({ records, view, sqlCopy, dark }: EntriesProps) {
  const { category, chooseCategory, search, setSearch, load, loading, shown } = records;
  const { selected, setSelected } = view;
  // The keyboard's row: the chosen one, or while none is (its details closed) the one last chosen.
  const [lastChosen, setLastChosen] = useState<AuditRecord | null>(null);
  const listId = useId();
  const tableRef = useRef<HTMLTableElement>(null);
  const chosenAt = indexOfRecord(shown, selected);
  const at = chosenAt >= 0 ? chosenAt : indexOfRecord(shown, lastChosen);

  // The active row stays in view as the keys move it.
  useEffect(() => {
    if (at < 0) return;
    tableRef.current?.querySelector<HTMLElement>(`[data-row-index="${at}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [at]);

  const choose = (r: AuditRecord) => {
    setLastChosen(r);
    setSelected(r);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTableElement>) => {
    if (!isListKey(e) || shown.length === 0) return;
    const to = movedRow(e.key, at, shown.length, rowsPerPage(e.currentTarget));
    if (to !== null) choose(shown[to]);
    else if (e.key === 'Enter' && at >= 0) choose(shown[at]);
    else return;
    e.preventDefault();
    e.stopPropagation();
  };
  return (
    <>
      <div className="flex flex-wrap items-center gap-1.5">
        {AUDIT_CATEGORIES.map((c) => (
          <button
            key={c}
            type="button"
            className="rounded-full border px-2 py-0.5 text-[10px] font-semibold"
            style={
              c === category
                ? { background: '#0969da', color: '#fff', borderColor: '#0969da' }
                : { borderColor: 'var(--border)' }
            }
            aria-pressed={c === category}
            onClick={() => chooseCategory(c)}
            data-testid={`audit-chip-${c}`}
          >
            {c}
          </button>
        ))}
        <span className="relative ml-auto flex items-center">
          <Search size={12} className="absolute left-2" style={muted} aria-hidden />
          <input
            className="form-input w-[180px]"
            style={{ paddingLeft: 24 }}
            placeholder="Search SQL query, action..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </span>
        <button
          type="button"
          className="mac-btn icon-only mac-button-secondary"
          title="Refresh"
          aria-label="Refresh"
          onClick={() => void load()}
        >
          <RefreshCw size={12} className={loading ? 'animate-spin' : ''} />
        </button>
        <button
          type="button"
          className="mac-btn icon-only mac-button-secondary"
          title="Clear in-memory view"
          aria-label="Clear in-memory view"
          style={{ color: '#cf222e' }}
          onClick={() => clearAuditView(load)}
        >
          <Trash2 size={12} />
        </button>
      </div>

      <div className="min-h-0 flex-1 overflow-auto rounded border" style={{ borderColor: 'var(--border)' }}>
        {loading ? (
          <div className="flex h-full items-center justify-center p-6" data-testid="audit-loading">
            <Loader2 size={20} className="animate-spin" aria-hidden />
          </div>
        ) : shown.length === 0 ? (
          <div className="p-6 text-center" style={muted}>
            No audit records match the selected filter.
          </div>
        ) : (
          <ListTable
            className="table-fixed text-[11px]"
            stickyHead
            testId="audit-table"
            grid={{
              label: 'Audit records',
              activeId: at >= 0 ? `${listId}-${at}` : undefined,
              onKeyDown,
              ref: tableRef,
            }}
            columns={[
              { label: 'Timestamp', width: 100 },
              { label: 'Category', width: 80 },
              { label: 'Action & SQL Details' },
              { label: 'Target / DB', width: 140 },
              { label: 'Status', width: 80 },
            ]}
          >
            {shown.map((r, i) => (
              <ListRow
                key={`${r.id ?? 'n'}-${i}`}
                className="cursor-pointer align-top"
                style={{
                  background: i === chosenAt ? 'rgba(9, 105, 218, 0.08)' : undefined,
                  // The edge mark shows the keyboard's row, chosen or not.
                  boxShadow: i === at ? 'inset 3px 0 0 #0969da' : undefined,
                }}
                onClick={() => choose(r)}
                selected={i === chosenAt}
                rowIndex={i}
                testId="audit-row"
              >
                <td id={`${listId}-${i}`} className="px-2 py-1.5 whitespace-nowrap">
                  {r.timestamp ? new Date(r.timestamp).toLocaleTimeString() : ''}
                </td>
                <td className="px-2 py-1.5">
                  <CategoryChip category={r.category} />
                </td>
                <td className="min-w-0 px-2 py-1.5">
                  <div className="truncate font-bold">
                    {r.action}
                    {typeof r.durationMs === 'number' ? ` (${r.durationMs}ms)` : ''}
                  </div>
                  {r.query ? (
                    <div className="truncate font-mono" style={{ color: '#0969da', maxWidth: 420 }}>
                      {r.query}
                    </div>
                  ) : r.details ? (
                    <div className="truncate font-mono" style={muted}>
                      {r.details}
                    </div>
                  ) : null}
                </td>
                <td className="px-2 py-1.5">
                  <div className="flex items-center gap-1 truncate">
                    {r.database ? (
                      <>
                        <Database size={11} aria-hidden className="shrink-0" />{' '}
                        <span className="truncate">{r.database}</span>
                      </>
                    ) : (
                      <span className="truncate">{r.target || '-'}</span>
                    )}
                  </div>
                  {r.connection && (
                    <div className="truncate text-[10px]" style={{ ...muted, maxWidth: 130 }}>
                      {r.connection}
                    </div>
                  )}
                </td>
                <td className="px-2 py-1.5 font-bold" style={{ color: statusColour(r.status) }}>
                  {r.status}
                </td>
              </ListRow>
            ))}
          </ListTable>
        )}
      </div>

      {selected && (
        <AuditRecordDetails
          selected={selected}
          dark={dark}
          sqlCopied={sqlCopy.sqlCopied}
          copySql={sqlCopy.copySql}
          onClose={() => {
            setSelected(null);
            // Its button goes with the details: the keyboard carries on in the list.
            tableRef.current?.focus();
          }}
        />
      )}
    </>
  );
}

interface DetailsProps {
  selected: AuditRecord;
  dark: boolean;
  sqlCopied: boolean;
  copySql: (sql: string) => Promise<void>;
  onClose: () => void;
}

export function AuditRecordDetails({ selected, dark, sqlCopied, copySql, onClose }: DetailsProps) {
  return (
    <div
      className="shrink-0 rounded border p-3"
      style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
      data-testid="audit-details"
    >
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <div className="font-bold">{selected.action}</div>
          <div className="text-[11px]" style={muted}>
            {selected.timestamp ? new Date(selected.timestamp).toLocaleString() : ''}
          </div>
          <div className="mt-1 flex flex-wrap gap-1 text-[10px]">
            {selected.database && (
              <span
                className="rounded border px-1.5"
                style={{ borderColor: 'var(--border)' }}
              >{`DB: ${selected.database}`}</span>
            )}
            {selected.connection && (
              <span
                className="rounded border px-1.5"
                style={{ borderColor: 'var(--border)' }}
              >{`Conn: ${selected.connection}`}</span>
            )}
            {typeof selected.durationMs === 'number' && (
              <span
                className="rounded border px-1.5"
                style={{ borderColor: 'var(--border)' }}
              >{`${selected.durationMs} ms`}</span>
            )}
          </div>
        </div>
        {selected.query && (
          <button
            type="button"
            className="mac-btn mac-button-secondary flex items-center gap-1"
            onClick={() => void copySql(selected.query!)}
          >
            {sqlCopied ? <Check size={12} aria-hidden /> : <Copy size={12} aria-hidden />}{' '}
            {sqlCopied ? 'Copied' : 'Copy SQL'}
          </button>
        )}
        <button type="button" className="mac-btn icon-only" aria-label="Close details" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      {selected.query && (
        <>
          <div className="mt-2 text-[11px] font-semibold">Executed SQL Statement:</div>
          <pre
            className="mt-1 overflow-auto rounded border p-2 font-mono text-[11px] break-all whitespace-pre-wrap"
            style={{
              maxHeight: 110,
              color: dark ? '#58a6ff' : '#0969da',
              background: dark ? '#161b22' : '#ffffff',
              borderColor: 'var(--border)',
            }}
            data-testid="audit-sql"
          >
            {selected.query}
          </pre>
        </>
      )}
      {selected.details && (
        <div
          className="mt-2 rounded p-1.5 font-mono text-[11px] break-all whitespace-pre-wrap"
          style={selected.status === 'FAILED' ? { color: '#cf222e', background: 'rgba(207, 34, 46, 0.08)' } : muted}
        >
          {selected.details}
        </div>
      )}
    </div>
  );
}
