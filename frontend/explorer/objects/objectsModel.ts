// Pure rules of the Objects view: the shown list, sorting, selection, keys and type-ahead.

import type { TableSummary } from '../state/records';

export type SortField = 'name' | 'rows' | 'dataLength' | 'engine' | 'collation' | 'comment';
export type SortOrder = 'asc' | 'desc';

export const OBJECTS_ROW_HEIGHT = 27;
export const TYPE_AHEAD_RESET_MS = 850;

const UNITS = ['Bytes', 'KB', 'MB', 'GB', 'TB'];

export function formatDataLength(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes) || bytes <= 0) return '16 KB';
  const e = Math.min(UNITS.length - 1, Math.floor(Math.log(bytes) / Math.log(1024)));
  const v = Math.round((bytes / 1024 ** e) * 10) / 10;
  return `${Number.isInteger(v) ? v.toFixed(0) : v.toFixed(1)} ${UNITS[e]}`;
}

export function shownTables(
  tables: TableSummary[],
  search: string,
  field: SortField,
  order: SortOrder,
): TableSummary[] {
  const term = search.toLowerCase();
  const list = term ? tables.filter((t) => t.name.toLowerCase().includes(term)) : [...tables];
  const numeric = field === 'rows' || field === 'dataLength';
  list.sort((a, b) => {
    let c: number;
    if (numeric) c = (Number(a[field]) || 0) - (Number(b[field]) || 0);
    else
      c = String(a[field] ?? '')
        .toLowerCase()
        .localeCompare(String(b[field] ?? '').toLowerCase());
    return order === 'desc' ? -c : c;
  });
  return list;
}

/**
 * A table's record count as the list shows it. The service sends null when it has no count it can
 * stand by (a PostgreSQL table never analysed and too large to count): that reads "unknown", never 0.
 */
export function formatRecords(rows: number | null | undefined): string {
  return typeof rows === 'number' && Number.isFinite(rows) ? rows.toLocaleString() : 'unknown';
}

/** A header click: the same column flips; another one starts descending for numbers, ascending otherwise. */
export function nextSort(cur: { field: SortField; order: SortOrder }, clicked: SortField) {
  if (cur.field === clicked) return { field: clicked, order: cur.order === 'asc' ? 'desc' : 'asc' } as const;
  return { field: clicked, order: clicked === 'rows' || clicked === 'dataLength' ? 'desc' : 'asc' } as const;
}

export interface SelectionState {
  selected: string[]; // in the order the tables were added
  anchor: number | null;
}

export interface ClickResult extends SelectionState {
  tellWorkspace: string | null;
}

export function clickSelect(
  state: SelectionState,
  shown: TableSummary[],
  index: number,
  mods: { ctrl: boolean; shift: boolean },
): ClickResult {
  const name = shown[index]?.name;
  if (name === undefined) return { ...state, tellWorkspace: null };
  if (mods.ctrl) {
    const selected = state.selected.includes(name)
      ? state.selected.filter((n) => n !== name)
      : [...state.selected, name];
    return { selected, anchor: index, tellWorkspace: name };
  }
  if (mods.shift && state.anchor !== null) {
    const [a, b] = state.anchor <= index ? [state.anchor, index] : [index, state.anchor];
    return { selected: shown.slice(a, b + 1).map((t) => t.name), anchor: state.anchor, tellWorkspace: null };
  }
  return { selected: [name], anchor: index, tellWorkspace: name };
}

export function currentTable(selected: string[], workspaceSelected: string | null | undefined): string | null {
  return selected[0] ?? (workspaceSelected || null);
}

/** Index reached by a navigation key, or null when nothing is shown. */
export function navigateIndex(
  shown: TableSummary[],
  current: string | null,
  key: 'ArrowDown' | 'ArrowUp' | 'Home' | 'End',
): number | null {
  if (shown.length === 0) return null;
  if (key === 'Home') return 0;
  if (key === 'End') return shown.length - 1;
  const i = current === null ? -1 : shown.findIndex((t) => t.name === current);
  if (i < 0) return 0;
  return key === 'ArrowDown' ? Math.min(shown.length - 1, i + 1) : Math.max(0, i - 1);
}

/**
 * One type-ahead key. Returns the new buffer and the matched index (or null).
 * Repeating one letter cycles through the names that start with it.
 */
export function typeAhead(
  buffer: string,
  keyChar: string,
  shown: TableSummary[],
  current: string | null,
): { buffer: string; index: number | null } {
  const k = keyChar.toLowerCase();
  const names = shown.map((t) => t.name.toLowerCase());
  if (buffer.length > 0 && [...buffer].every((c) => c === k)) {
    const cur = current === null ? -1 : shown.findIndex((t) => t.name === current);
    const start = cur + 1;
    for (let i = 0; i < names.length; i++) {
      const j = (start + i) % names.length;
      if (names[j].startsWith(k)) return { buffer: k, index: j };
    }
    return { buffer: k, index: null };
  }
  const next = buffer + k;
  let idx = names.findIndex((n) => n.startsWith(next));
  if (idx < 0) idx = names.findIndex((n) => n.includes(next));
  return { buffer: next, index: idx < 0 ? null : idx };
}

/** Targets of an operation: the selection, else the menu's table, else (when allowed) the workspace's. */
export function operationTargets(
  selected: string[],
  menuTable: string | null,
  workspaceTable: string | null,
  useWorkspace: boolean,
): string[] {
  if (selected.length > 0) return [...selected];
  if (menuTable) return [menuTable];
  if (useWorkspace && workspaceTable) return [workspaceTable];
  return [];
}

export function isTextTarget(target: EventTarget | null): boolean {
  if (!target || !(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}
