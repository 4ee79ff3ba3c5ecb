// Moving data in and out: the Dump SQL File and Execute SQL File dialogs (opened from a database's menu),
// the import and export wizards (from the toolbar) and the progress dialog of the job they start.
import type { Download, Locator, Page, Request } from 'playwright-core';
import { menuItem } from './menus';
import { databaseMenu } from './tree';

/** A dialog that runs a job and shows its log and counters (Dump SQL File, Execute SQL File). */
export class JobDialog {
  constructor(
    readonly page: Page,
    readonly dialog: Locator,
  ) {}

  /** The job's log. */
  log(): Promise<string | null> {
    return this.dialog.getByTestId('job-log').textContent();
  }

  /** Whether the dialog shows `text` (a counter such as "Rows: 5"). */
  async shows(text: string): Promise<boolean> {
    return (await this.dialog.getByText(text).count()) === 1;
  }

  /** Whether the dialog offers to run the job again. */
  async offersRestart(): Promise<boolean> {
    return (await this.dialog.getByRole('button', { name: 'Restart', exact: true }).count()) === 1;
  }

  start(): Promise<void> {
    return this.dialog.getByRole('button', { name: 'Start', exact: true }).click();
  }

  close(): Promise<void> {
    return this.dialog.getByTitle('Close').click();
  }
}

/** Opens Dump SQL File (structure and data) from the menu of a connection's first database. */
export async function openDumpSqlFile(page: Page, conn: string): Promise<DumpSqlFile> {
  await databaseMenu(page, conn);
  await menuItem(page, 'Structure and Data...', 'Dump SQL File');
  return new DumpSqlFile(page, page.getByRole('dialog', { name: 'Dump SQL File' }));
}

export class DumpSqlFile extends JobDialog {
  /** The name the dump file is given. */
  fileName(): Promise<string> {
    return this.dialog.getByLabel('File').inputValue();
  }

  /** Starts the dump; the file the browser downloads. */
  async dump(): Promise<Download> {
    const download = this.page.waitForEvent('download');
    await this.start();
    return download;
  }
}

/** Opens Execute SQL File from the menu of a connection's first database. */
export async function openExecuteSqlFile(page: Page, conn: string): Promise<ExecuteSqlFile> {
  await databaseMenu(page, conn);
  await menuItem(page, 'Execute SQL File...');
  return new ExecuteSqlFile(page, page.getByRole('dialog', { name: 'Execute SQL File' }));
}

export class ExecuteSqlFile extends JobDialog {
  pickFile(file: string): Promise<void> {
    return this.dialog.getByTestId('sql-file-input').setInputFiles(file);
  }

  /** The picked file's name as the dialog shows it. */
  pickedFile(): Promise<string> {
    return this.dialog.locator('input[readonly]').inputValue();
  }

  /** Starts the run; the page's call that started the job. */
  async run(): Promise<Request> {
    const sent = this.page.waitForRequest((request) => request.url().endsWith('/api/jobs/execute-sql'));
    await this.start();
    return sent;
  }
}

/** The progress dialog of an import or export job, by its title. */
export class JobProgress {
  readonly dialog: Locator;
  constructor(page: Page, title: string) {
    this.dialog = page.getByRole('dialog', { name: title });
  }

  async waitForCompletion(timeout?: number): Promise<void> {
    await this.dialog.getByText('Operation Completed').waitFor({ timeout });
  }

  /** Whether the dialog shows `text` (e.g. "Processed: 1 / 1 rows"). */
  async shows(text: string): Promise<boolean> {
    return (await this.dialog.getByText(text).count()) === 1;
  }

  done(): Promise<void> {
    return this.dialog.getByRole('button', { name: 'Done', exact: true }).click();
  }
}

/** The import wizard, opened with the toolbar's Import button. */
export class ImportWizard {
  readonly dialog: Locator;
  constructor(readonly page: Page) {
    this.dialog = page.getByRole('dialog', { name: 'Import Data into Table' });
  }

  static async open(page: Page): Promise<ImportWizard> {
    await page.getByRole('button', { name: 'Import', exact: true }).first().click();
    return new ImportWizard(page);
  }

  pickFile(file: string): Promise<void> {
    return this.dialog.getByTestId('import-file-input').setInputFiles(file);
  }

  /** The name of the new table the file goes into. */
  newTableName(): Promise<string> {
    return this.dialog.getByLabel('New table name').inputValue();
  }

  /** Whether the wizard shows `format` (its button's name) as the picked one. */
  async formatPicked(format: string): Promise<boolean> {
    return (await this.dialog.getByRole('button', { name: format }).getAttribute('aria-pressed')) === 'true';
  }

  /** Starts the import; its progress dialog, titled `progressTitle`. */
  async start(progressTitle: string): Promise<JobProgress> {
    await this.dialog.getByRole('button', { name: 'Start Import', exact: true }).click();
    return new JobProgress(this.page, progressTitle);
  }
}

/** The export wizard, opened with the toolbar's Export button. */
export class ExportWizard {
  readonly dialog: Locator;
  constructor(readonly page: Page) {
    this.dialog = page.getByRole('dialog', { name: 'Export Data' });
  }

  static async open(page: Page): Promise<ExportWizard> {
    await page.getByRole('button', { name: 'Export', exact: true }).first().click();
    return new ExportWizard(page);
  }

  /** Picks the format with its button ("Excel (.xlsx)" …). */
  pickFormat(format: string): Promise<void> {
    return this.dialog.getByRole('button', { name: format }).click();
  }

  /** The table the wizard exports. */
  table(): Promise<string | null> {
    return this.dialog.getByTestId('export-table').textContent();
  }

  /** Starts the export with Export Now; the file the browser downloads. */
  async exportNow(): Promise<Download> {
    const download = this.page.waitForEvent('download', { timeout: 30_000 });
    await this.dialog.getByRole('button', { name: 'Export Now', exact: true }).click();
    return download;
  }
}
