// Saving the results grid's rows (in its current order) as Excel, CSV or JSON: pick the target,
// build the file, write it, and say how it went.
import { buildCsv, buildJson, buildXlsx, exportBaseName } from './exports';
import type { GridRow } from './gridPipeline';
import { hideLoader, pickSaveTarget, showError, showLoader, showToast } from '../deps';

export type ExportFormat = 'xlsx' | 'csv' | 'json';

function exportSpec(format: ExportFormat, rowCount: number, tableName: string | null | undefined) {
  return {
    xlsx: {
      ext: 'xlsx',
      mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      title: 'Exporting to Excel...',
      message: `Preparing ${tableName || 'Query Results'}...`,
      ok: 'Excel saved: ',
      err: 'Excel export error: ',
    },
    csv: {
      ext: 'csv',
      mime: 'text/csv',
      title: 'Exporting to CSV...',
      message: `Generating CSV for ${rowCount} row(s)...`,
      ok: 'CSV saved: ',
      err: 'CSV export error: ',
    },
    json: {
      ext: 'json',
      mime: 'application/json',
      title: 'Exporting to JSON...',
      message: `Formatting JSON for ${rowCount} row(s)...`,
      ok: 'JSON saved: ',
      err: 'JSON export error: ',
    },
  }[format];
}

export async function exportResultRows(
  format: ExportFormat,
  columns: readonly string[],
  list: readonly GridRow[],
  tableName: string | null | undefined,
): Promise<void> {
  const spec = exportSpec(format, list.length, tableName);
  let target;
  try {
    target = await pickSaveTarget(exportBaseName(tableName, Date.now()), spec.ext, spec.mime);
  } catch (err) {
    showError(spec.err + (err instanceof Error ? err.message : String(err)), 'Export Error');
    return;
  }
  if (!target) return;
  showLoader(spec.title, spec.message);
  try {
    if (format === 'xlsx') await target.writeBinary(await buildXlsx(columns, list, tableName));
    else await target.writeText(format === 'csv' ? buildCsv(columns, list) : buildJson(list));
    showToast(spec.ok + target.filename, 'success');
  } catch (err) {
    showError(spec.err + (err instanceof Error ? err.message : String(err)), 'Export Error');
  } finally {
    hideLoader();
  }
}
