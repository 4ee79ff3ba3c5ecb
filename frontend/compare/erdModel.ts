// The entity-relationship diagram's pure parts: the model built from the full schema, the grid layout,
// zoom steps, search, relation curves and the exported SVG picture (plain shapes and text only, so a
// canvas drawn from it is never tainted and the PNG export works in the desktop window).
import type { FullSchema } from './deps';

export interface ErdColumn {
  name: string;
  type: string;
  isPrimaryKey: boolean;
  isForeignKey: boolean;
}
export interface ErdTable {
  name: string;
  columns: ErdColumn[];
}
export interface ErdRelation {
  fromTable: string;
  fromColumn: string;
  toTable: string;
  constraintName: string;
}
export interface Point {
  x: number;
  y: number;
}
export type Positions = Record<string, Point>;

export const CARD_WIDTH = 250;
export const STAGE_WIDTH = 6000;
export const STAGE_HEIGHT = 5000;
export const HEADER_HEIGHT = 42;
export const ROW_HEIGHT = 24;
export const BODY_MAX = 280;

const str = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v));

export function buildDiagram(schema: FullSchema): { tables: ErdTable[]; relations: ErdRelation[] } {
  const relations: ErdRelation[] = (schema.relationships ?? []).map((r) => {
    const rel = r as unknown as Record<string, unknown>;
    return {
      fromTable: str(rel.fromTable),
      fromColumn: str(rel.fromColumn),
      toTable: str(rel.toTable),
      constraintName: str(rel.constraintName),
    };
  });
  const fk = new Set(relations.map((r) => `${r.fromTable}\u0000${r.fromColumn}`));
  const tables = Object.entries(schema.tables ?? {}).map(([name, cols]) => ({
    name,
    columns: (Array.isArray(cols) ? cols : []).map((c) => {
      const col = c as unknown as Record<string, unknown>;
      const colName = str(col.name);
      return {
        name: colName,
        type: str(col.type) || str(col.dataType),
        isPrimaryKey: !!col.isPrimaryKey,
        isForeignKey: fk.has(`${name}\u0000${colName}`),
      };
    }),
  }));
  return { tables, relations };
}

export const estimatedHeight = (columnCount: number) => HEADER_HEIGHT + ROW_HEIGHT * columnCount;

/** The grid: columns = max(1, ceil(sqrt(n × 1.3))); a row's pitch follows its tallest card, plus a gap of 80. */
export function autoLayout(tables: ErdTable[]): Positions {
  const n = tables.length;
  const cols = Math.max(1, Math.ceil(Math.sqrt(n * 1.3)));
  const positions: Positions = {};
  let y = 60;
  for (let row = 0; row * cols < n; row++) {
    let tallest = 0;
    for (let c = 0; c < cols && row * cols + c < n; c++) {
      const t = tables[row * cols + c];
      positions[t.name] = { x: 60 + c * 360, y };
      tallest = Math.max(tallest, estimatedHeight(t.columns.length));
    }
    y += tallest + 80;
  }
  return positions;
}

const round2 = (z: number) => Math.round(z * 100) / 100;
export const zoomIn = (z: number) => Math.min(2, round2(z + 0.15));
export const zoomOut = (z: number) => Math.max(0.3, round2(z - 0.15));

/** A card is shown when the search is blank or the text is in its name or a column's name. */
export function tableMatches(table: ErdTable, search: string): boolean {
  if (search.trim() === '') return true;
  const q = search.toLowerCase();
  return table.name.toLowerCase().includes(q) || table.columns.some((c) => c.name.toLowerCase().includes(q));
}
/** The accent border: a shown card whose name holds the text. */
export const nameMatches = (table: ErdTable, search: string) =>
  search.trim() !== '' && table.name.toLowerCase().includes(search.toLowerCase());

/** The cubic curve of a relation, from the referencing card to the referenced one. */
export function relationPath(from: Point, to: Point): string {
  const forward = from.x < to.x;
  const sx = forward ? from.x + CARD_WIDTH : from.x;
  const ex = forward ? to.x : to.x + CARD_WIDTH;
  const sy = from.y + 45;
  const ey = to.y + 45;
  const d = Math.abs(ex - sx) * 0.5;
  const c1 = forward ? sx + d : sx - d;
  const c2 = forward ? ex - d : ex + d;
  return `M ${sx} ${sy} C ${c1} ${sy}, ${c2} ${ey}, ${ex} ${ey}`;
}

export const THEMES = {
  dark: {
    background: '#18181a',
    card: '#232326',
    border: '#3f3f46',
    text: '#e4e4e7',
    muted: '#a1a1aa',
    line: '#52525e',
    key: '#fef08a',
    header: '#2c2c31',
  },
  light: {
    background: '#f8f9fa',
    card: '#ffffff',
    border: '#d4d4d8',
    text: '#18181b',
    muted: '#71717a',
    line: '#94a3b8',
    key: '#854d0e',
    header: '#f1f5f9',
  },
};

export function xmlEscape(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;');
}

const cut = (text: string, max: number) => (text.length > max ? text.slice(0, max - 1) + '…' : text);

/** The whole diagram as SVG text: curves with markers, then every shown card (header and column rows). */
export function diagramSvg(
  tables: ErdTable[],
  relations: ErdRelation[],
  positions: Positions,
  shown: (t: ErdTable) => boolean,
  theme: 'dark' | 'light',
): string {
  const c = THEMES[theme];
  const out: string[] = [];
  out.push(
    `<svg xmlns="http://www.w3.org/2000/svg" width="${STAGE_WIDTH}" height="${STAGE_HEIGHT}" viewBox="0 0 ${STAGE_WIDTH} ${STAGE_HEIGHT}">`,
  );
  out.push('<defs>');
  for (const [id, colour] of [
    ['erd-arrow', '#3b82f6'],
    ['erd-arrow-default', c.line],
  ]) {
    out.push(
      `<marker id="${id}" viewBox="0 0 10 10" refX="6" refY="5" markerWidth="6" markerHeight="6" orient="auto-start-reverse">` +
        `<path d="M 0 1 L 8 5 L 0 9 z" fill="${colour}"/></marker>`,
    );
  }
  out.push('</defs>');
  out.push(`<rect x="0" y="0" width="${STAGE_WIDTH}" height="${STAGE_HEIGHT}" fill="${c.background}"/>`);
  for (const r of relations) {
    const f = positions[r.fromTable];
    const t = positions[r.toTable];
    if (!f || !t) continue;
    out.push(
      `<path d="${relationPath(f, t)}" fill="none" stroke="${c.line}" stroke-width="1.5" stroke-dasharray="4 3" opacity="0.8" marker-end="url(#erd-arrow-default)"/>`,
    );
  }
  const font = 'font-family="Inter, Segoe UI, Helvetica, Arial, sans-serif"';
  for (const table of tables) {
    const p = positions[table.name];
    if (!p || !shown(table)) continue;
    const bodyHeight = Math.min(BODY_MAX, ROW_HEIGHT * table.columns.length);
    const visibleRows = Math.floor(bodyHeight / ROW_HEIGHT);
    out.push(`<g transform="translate(${p.x} ${p.y})">`);
    out.push(
      `<rect width="${CARD_WIDTH}" height="${HEADER_HEIGHT + bodyHeight}" rx="8" fill="${c.card}" stroke="${c.border}"/>`,
    );
    out.push(`<rect width="${CARD_WIDTH}" height="${HEADER_HEIGHT}" rx="8" fill="${c.header}"/>`);
    out.push(
      `<text x="12" y="26" ${font} font-size="14" font-weight="700" fill="${c.text}">${xmlEscape(cut(table.name, 26))}</text>`,
    );
    out.push(
      `<text x="${CARD_WIDTH - 12}" y="26" ${font} font-size="11" text-anchor="end" fill="${c.muted}">${table.columns.length}</text>`,
    );
    table.columns.slice(0, visibleRows).forEach((col, i) => {
      const y = HEADER_HEIGHT + i * ROW_HEIGHT + 16;
      const mark = col.isPrimaryKey ? { t: 'PK', f: '#eab308' } : col.isForeignKey ? { t: 'FK', f: '#3b82f6' } : null;
      if (mark)
        out.push(`<text x="10" y="${y}" ${font} font-size="9" font-weight="700" fill="${mark.f}">${mark.t}</text>`);
      out.push(
        `<text x="32" y="${y}" ${font} font-size="12"${col.isPrimaryKey ? ` font-weight="700" fill="${c.key}"` : ` fill="${c.text}"`}>` +
          `${xmlEscape(cut(col.name, 22))}</text>`,
      );
      out.push(
        `<text x="${CARD_WIDTH - 10}" y="${y}" ${font} font-size="10" text-anchor="end" fill="${c.muted}">${xmlEscape(cut(col.type.toLowerCase(), 16))}</text>`,
      );
    });
    if (visibleRows < table.columns.length)
      out.push(
        `<text x="${CARD_WIDTH / 2}" y="${HEADER_HEIGHT + bodyHeight - 2}" ${font} font-size="10" text-anchor="middle" fill="${c.muted}">…</text>`,
      );
    out.push('</g>');
  }
  out.push('</svg>');
  return out.join('\n');
}

/** File name of an exported picture. */
export const exportName = (database: string, now: number = Date.now()) => `${database}_erd_${now}`;
