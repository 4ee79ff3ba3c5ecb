// Schema documents: a PDF (pdfmake) and a Word document (docx) of one database's tables and columns.
// This module is loaded on first use, so both libraries travel in a chunk of their own.
import pdfMake from 'pdfmake/build/pdfmake';
import vfs from 'pdfmake/build/vfs_fonts';
import type { Content, TDocumentDefinitions } from 'pdfmake/interfaces';
import {
  AlignmentType,
  BorderStyle,
  Document,
  Footer,
  Header,
  HeadingLevel,
  Packer,
  PageNumber,
  Paragraph,
  ShadingType,
  Table,
  TableCell,
  TableOfContents,
  TableRow,
  TextRun,
  WidthType,
} from 'docx';
import { pickSaveTarget } from '../deps';
import { COLUMN_HEADINGS, sortedTables, type SchemaDocInput } from './schemaRows';

export type { SchemaDocInput } from './schemaRows';

let fontsReady = false;
function registerFonts() {
  if (fontsReady) return;
  const pdf = pdfMake as unknown as {
    addVirtualFileSystem(v: unknown): void;
    setFonts?(f: unknown): void;
    fonts?: unknown;
  };
  pdf.addVirtualFileSystem(vfs);
  const fonts = {
    Roboto: {
      normal: 'Roboto-Regular.ttf',
      bold: 'Roboto-Medium.ttf',
      italics: 'Roboto-Italic.ttf',
      bolditalics: 'Roboto-MediumItalic.ttf',
    },
  };
  if (pdf.setFonts) pdf.setFonts(fonts);
  else pdf.fonts = fonts;
  fontsReady = true;
}

const generatedOn = (now: Date) => now.toLocaleString();

/** The pdfmake document definition (pure). */
export function pdfDefinition(input: SchemaDocInput, now: Date = new Date()): TDocumentDefinitions {
  const content: Content[] = [
    { text: 'Database Schema Documentation', fontSize: 24, bold: true, alignment: 'center', margin: [0, 150, 0, 20] },
    { text: `Database: ${input.database}`, fontSize: 18, alignment: 'center', color: '#555' },
    {
      text: `Generated on: ${generatedOn(now)}`,
      fontSize: 12,
      alignment: 'center',
      color: '#777',
      margin: [0, 20, 0, 0],
      pageBreak: 'after',
    },
    { toc: { title: { text: 'Table of Contents', style: 'header' } } },
    { text: '', pageBreak: 'after' },
  ];
  for (const [name, rows] of sortedTables(input.tables)) {
    content.push({ text: `Table: ${name}`, style: 'header', tocItem: true, margin: [0, 10, 0, 10] });
    content.push({
      table: {
        headerRows: 1,
        widths: ['20%', '20%', '10%', '10%', '15%', '25%'],
        body: [
          COLUMN_HEADINGS.map((h) => ({ text: h, bold: true, fontSize: 10, color: 'black', fillColor: '#eeeeee' })),
          ...rows.map((cells) => cells.map((c) => ({ text: c, fontSize: 9 }))),
        ],
      },
      layout: 'lightHorizontalLines',
      margin: [0, 0, 0, 20],
    });
  }
  return {
    header: (page: number) =>
      page === 1
        ? ''
        : {
            text: `Database Schema Documentation: ${input.database}`,
            alignment: 'right',
            fontSize: 9,
            color: 'grey',
            margin: [20, 10, 20, 0],
          },
    footer: (page: number, pages: number) =>
      page === 1 ? '' : { text: `Page ${page} of ${pages}`, alignment: 'center', fontSize: 9, margin: [0, 10, 0, 0] },
    content,
    styles: { header: { fontSize: 18, bold: true, margin: [0, 0, 0, 10] } },
  };
}

export async function pdfBytes(input: SchemaDocInput, now: Date = new Date()): Promise<Uint8Array> {
  registerFonts();
  const doc = pdfMake.createPdf(pdfDefinition(input, now)) as unknown as { getBuffer(): Promise<Uint8Array> };
  return new Uint8Array(await doc.getBuffer());
}

const cellBorder = { style: BorderStyle.SINGLE, size: 1, color: 'cccccc' };
const cellMargins = { top: 100, bottom: 100, left: 100, right: 100 };

/** The Word document (pure object). */
export function wordDocument(input: SchemaDocInput, now: Date = new Date()): Document {
  const children: (Paragraph | Table | TableOfContents)[] = [
    new Paragraph({
      text: 'Database Schema Documentation',
      heading: HeadingLevel.TITLE,
      alignment: AlignmentType.CENTER,
      spacing: { before: 4000, after: 200 },
    }),
    new Paragraph({
      text: `Database: ${input.database}`,
      heading: HeadingLevel.HEADING_1,
      alignment: AlignmentType.CENTER,
      spacing: { after: 200 },
    }),
    new Paragraph({ text: `Generated on: ${generatedOn(now)}`, alignment: AlignmentType.CENTER }),
    new Paragraph({ text: '', pageBreakBefore: true }),
    new Paragraph({ text: 'Table of Contents', heading: HeadingLevel.HEADING_1, spacing: { after: 200 } }),
    new TableOfContents('Table of Contents', { hyperlink: true, headingStyleRange: '1-5' }),
    new Paragraph({ text: '', pageBreakBefore: true }),
  ];
  for (const [name, rows] of sortedTables(input.tables)) {
    children.push(
      new Paragraph({ text: `Table: ${name}`, heading: HeadingLevel.HEADING_2, spacing: { before: 400, after: 200 } }),
    );
    const row = (cells: readonly string[], header: boolean) =>
      new TableRow({
        tableHeader: header,
        children: cells.map(
          (c) =>
            new TableCell({
              margins: cellMargins,
              shading: header ? { type: ShadingType.CLEAR, color: 'auto', fill: 'EEEEEE' } : undefined,
              children: [new Paragraph({ children: [new TextRun({ text: c, bold: header, size: header ? 22 : 20 })] })],
            }),
        ),
      });
    children.push(
      new Table({
        width: { size: 100, type: WidthType.PERCENTAGE },
        borders: {
          top: cellBorder,
          bottom: cellBorder,
          left: cellBorder,
          right: cellBorder,
          insideHorizontal: cellBorder,
          insideVertical: cellBorder,
        },
        rows: [row(COLUMN_HEADINGS, true), ...rows.map((r) => row(r, false))],
      }),
    );
    children.push(new Paragraph({ text: '', spacing: { after: 400 } }));
  }
  return new Document({
    features: { updateFields: true },
    sections: [
      {
        headers: {
          default: new Header({
            children: [new Paragraph({ text: `Database Schema: ${input.database}`, alignment: AlignmentType.RIGHT })],
          }),
        },
        footers: {
          default: new Footer({
            children: [
              new Paragraph({
                alignment: AlignmentType.CENTER,
                children: [new TextRun({ children: ['Page ', PageNumber.CURRENT, ' of ', PageNumber.TOTAL_PAGES] })],
              }),
            ],
          }),
        },
        children,
      },
    ],
  });
}

export async function wordBytes(input: SchemaDocInput, now: Date = new Date()): Promise<Uint8Array> {
  return new Uint8Array(await Packer.toArrayBuffer(wordDocument(input, now)));
}

export async function generatePDFSchema(input: SchemaDocInput): Promise<void> {
  const bytes = await pdfBytes(input);
  const target = await pickSaveTarget(`${input.database}_schema`, 'pdf', 'application/pdf');
  if (!target) return;
  await target.writeBinary(bytes);
}

export async function generateWordSchema(input: SchemaDocInput): Promise<void> {
  const bytes = await wordBytes(input);
  const target = await pickSaveTarget(
    `${input.database}_schema`,
    'docx',
    'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  );
  if (!target) return;
  await target.writeBinary(bytes);
}
