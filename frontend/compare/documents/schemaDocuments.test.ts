import { describe, expect, it } from 'vitest';
import { columnCells, sortedTables } from './schemaRows';
import { pdfBytes, pdfDefinition, wordBytes } from './schemaDocumenter';

const tables = {
  a_table: [{ name: 'id', type: 'int', notNull: true, primaryKey: true, autoIncrement: true, comment: 'key' }],
  Zeta: [],
  'q"<>': [{ name: 'note', dataType: 'text', defaultValue: '' }],
};

describe('schema document rows', () => {
  it.each([
    [
      { name: 'id', type: 'int', notNull: true, primaryKey: true, autoIncrement: true, comment: 'the key' },
      ['id', 'int', 'NO', 'PRI', 'NULL', 'auto_increment | the key'],
    ],
    [{ name: 'c', dataType: 'text', comment: 'only' }, ['c', 'text', 'YES', '', 'NULL', 'only']],
    [{ name: 'd', type: 'varchar(5)', defaultValue: 'x' }, ['d', 'varchar(5)', 'YES', '', 'x', '']],
    [{}, ['', '', 'YES', '', 'NULL', '']],
  ])('%o', (column, cells) => {
    expect(columnCells(column)).toEqual(cells);
  });
  it('sorts by character code: capitals first', () => {
    expect(sortedTables(tables).map(([n]) => n)).toEqual(['Zeta', 'a_table', 'q"<>']);
    expect(sortedTables(null)).toEqual([]);
  });
});

describe('schema documents', () => {
  it('the PDF definition: cover, contents, one heading and table per table; header and footer skip the cover', () => {
    const def = pdfDefinition({ database: 'shop', tables }, new Date(0));
    const content = def.content as unknown as Record<string, unknown>[];
    expect(content.filter((c) => c.tocItem).map((c) => c.text)).toEqual([
      'Table: Zeta',
      'Table: a_table',
      'Table: q"<>',
    ]);
    const zeta = content[content.findIndex((c) => c.text === 'Table: Zeta') + 1] as {
      table: { body: unknown[]; headerRows: number };
    };
    expect(zeta.table.body).toHaveLength(1); // header row alone
    expect(zeta.table.headerRows).toBe(1);
    const header = def.header as (p: number) => unknown;
    const footer = def.footer as (p: number, n: number) => unknown;
    expect(header(1)).toBe('');
    expect(header(2)).toMatchObject({ text: 'Database Schema Documentation: shop' });
    expect(footer(3, 7)).toMatchObject({ text: 'Page 3 of 7' });
  });
  it('produces PDF and Word bytes, also without tables', async () => {
    const pdf = await pdfBytes({ database: 'shop', tables });
    expect(new TextDecoder().decode(pdf.slice(0, 4))).toBe('%PDF');
    const empty = await pdfBytes({ database: 'none', tables: {} });
    expect(new TextDecoder().decode(empty.slice(0, 4))).toBe('%PDF');
    const docx = await wordBytes({ database: 'shop', tables });
    expect(String.fromCharCode(docx[0], docx[1])).toBe('PK');
  }, 30000);
});
