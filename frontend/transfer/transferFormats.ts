// The file formats the transfer wizard reads and writes, and what a chosen file's name says about its import.

export type TransferFormat = 'sql' | 'xlsx' | 'csv' | 'txt' | 'json';

export const FORMATS: { id: TransferFormat; label: string; mime: string; accept: string }[] = [
  { id: 'sql', label: 'SQL (.sql)', mime: 'application/sql', accept: '.sql' },
  {
    id: 'xlsx',
    label: 'Excel (.xlsx)',
    mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
    accept: '.xlsx, .xls',
  },
  { id: 'csv', label: 'CSV (.csv)', mime: 'text/csv', accept: '.csv' },
  { id: 'txt', label: 'TXT (Tab)', mime: 'text/csv', accept: '.txt' },
  { id: 'json', label: 'JSON (.json)', mime: 'application/json', accept: '.json' },
];

export const mimeOf = (format: string) => FORMATS.find((f) => f.id === format)?.mime ?? 'application/octet-stream';

/** "Sales Report 2024.xlsx" → "sales_report_2024": last extension off, other characters to "_", lower case. */
export function tableNameFromFile(fileName: string): string {
  const base = fileName.slice(Math.max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\')) + 1);
  const dot = base.lastIndexOf('.');
  const ext = dot >= 0 ? base.slice(dot + 1) : '';
  const stem = dot >= 0 && ext !== '' && !ext.includes('/') && !ext.includes('.') ? base.slice(0, dot) : base;
  return stem.replace(/[^A-Za-z0-9_]/g, '_').toLowerCase();
}

/** The format a file's extension names, or null for any other extension. */
export function formatFromFile(fileName: string): TransferFormat | null {
  const dot = fileName.lastIndexOf('.');
  if (dot < 0) return null;
  const ext = fileName.slice(dot + 1).toLowerCase();
  if (ext === 'xlsx' || ext === 'xls') return 'xlsx';
  if (ext === 'csv' || ext === 'txt' || ext === 'json' || ext === 'sql') return ext;
  return null;
}
