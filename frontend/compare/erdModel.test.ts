import { describe, expect, it } from 'vitest';
import {
  autoLayout,
  buildDiagram,
  diagramSvg,
  nameMatches,
  relationPath,
  tableMatches,
  xmlEscape,
  zoomIn,
  zoomOut,
  type ErdTable,
} from './erdModel';

const tables = (n: number, cols = 2): ErdTable[] =>
  Array.from({ length: n }, (_, i) => ({
    name: `t${i}`,
    columns: Array.from({ length: cols }, (_, c) => ({
      name: `c${c}`,
      type: 'int',
      isPrimaryKey: c === 0,
      isForeignKey: false,
    })),
  }));

describe('diagram layout', () => {
  it.each([
    [0, []],
    [1, [[60, 60]]],
    [
      10,
      [
        [60, 60],
        [420, 60],
        [780, 60],
        [1140, 60],
        [60, 230],
      ],
    ],
  ])('%i tables', (n, expected) => {
    const p = autoLayout(tables(n));
    expected.forEach(([x, y], i) => expect(p[`t${i}`]).toEqual({ x, y }));
    expect(Object.keys(p)).toHaveLength(n);
  });
  it('a row follows the tallest card above it', () => {
    const list = tables(3);
    list[1].columns = Array.from({ length: 10 }, (_, c) => ({
      name: `x${c}`,
      type: 't',
      isPrimaryKey: false,
      isForeignKey: false,
    }));
    const p = autoLayout(list);
    expect(p.t2).toEqual({ x: 60, y: 60 + 42 + 240 + 80 });
  });
  it('zoom steps stop at 2 and 0.3', () => {
    const ups = [1];
    while (ups[ups.length - 1] < 2) ups.push(zoomIn(ups[ups.length - 1]));
    expect(ups).toEqual([1, 1.15, 1.3, 1.45, 1.6, 1.75, 1.9, 2]);
    const downs = [1];
    while (downs[downs.length - 1] > 0.3) downs.push(zoomOut(downs[downs.length - 1]));
    expect(downs).toEqual([1, 0.85, 0.7, 0.55, 0.4, 0.3]);
  });
});

describe('diagram model', () => {
  it('marks foreign-key columns and reads missing types and relations', () => {
    const m = buildDiagram({
      success: true,
      tables: {
        a: [{ name: 'id', type: 'INT', isPrimaryKey: true }],
        b: [{ name: 'a_id', dataType: 'int' }, { name: 'x' }],
      } as never,
      relationships: [{ fromTable: 'b', fromColumn: 'a_id', toTable: 'a', constraintName: 'fk' }],
    });
    expect(m.tables[1].columns).toEqual([
      { name: 'a_id', type: 'int', isPrimaryKey: false, isForeignKey: true },
      { name: 'x', type: '', isPrimaryKey: false, isForeignKey: false },
    ]);
    expect(buildDiagram({ success: true, tables: {} }).relations).toEqual([]);
  });
  it('curves leave the right edge towards a card on the right, the left edge otherwise', () => {
    expect(relationPath({ x: 0, y: 0 }, { x: 400, y: 100 })).toBe('M 250 45 C 325 45, 325 145, 400 145');
    expect(relationPath({ x: 400, y: 0 }, { x: 0, y: 0 })).toBe('M 400 45 C 325 45, 325 45, 250 45');
    expect(relationPath({ x: 10, y: 10 }, { x: 10, y: 10 })).toBe('M 10 55 C -115 55, 385 55, 260 55');
  });
  it('search shows cards by table or column name; the accent only for a name match', () => {
    const t = tables(1)[0];
    expect(tableMatches(t, '  ')).toBe(true);
    expect(tableMatches(t, 'C1')).toBe(true);
    expect(nameMatches(t, 'C1')).toBe(false);
    expect(nameMatches(t, 'T0')).toBe(true);
    expect(tableMatches(t, 'zz')).toBe(false);
  });
});

describe('exported SVG', () => {
  it('is plain shapes and text with every name escaped', () => {
    const t: ErdTable[] = [
      {
        name: 'a<b>&"c\'',
        columns: [{ name: '<script>', type: "ENUM('<x>')", isPrimaryKey: true, isForeignKey: false }],
      },
    ];
    const svg = diagramSvg(
      t,
      [{ fromTable: 'a<b>&"c\'', fromColumn: 'x', toTable: 'missing', constraintName: '' }],
      { [t[0].name]: { x: 5, y: 5 } },
      () => true,
      'light',
    );
    expect(svg).not.toContain('foreignObject');
    expect(svg).not.toContain('<script>');
    expect(svg).toContain(xmlEscape('a<b>&"c\''));
    expect(svg).toContain('&lt;script&gt;');
    expect(svg).not.toContain('stroke-dasharray'); // the curve to a missing table is not drawn
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
    expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
  });
  it('leaves out hidden cards but keeps curves between them', () => {
    const list = tables(2);
    const svg = diagramSvg(
      list,
      [{ fromTable: 't0', fromColumn: 'c1', toTable: 't1', constraintName: 'fk' }],
      autoLayout(list),
      (x) => x.name === 't0',
      'dark',
    );
    expect(svg).toContain('>t0<');
    expect(svg).not.toContain('>t1<');
    expect(svg).toContain('marker-end="url(#erd-arrow-default)"');
  });
});
