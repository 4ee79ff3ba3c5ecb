// The scheduled backup runner, from the Tools menu: its list of schedules (run, switch off, delete), the
// form a schedule is made in, and the execution history.
import type { Locator, Page } from 'playwright-core';
import { openTool } from './menus';

/** The form of a new schedule. */
export class ScheduleForm {
  readonly dialog: Locator;
  constructor(page: Page) {
    this.dialog = page.getByRole('dialog', { name: 'Configure Backup Schedule' });
  }

  /** Fills the name and the database, and picks a custom cron expression. */
  async fill(schedule: { name: string; database: string; cron: string }): Promise<void> {
    await this.dialog.getByPlaceholder('e.g. Daily Production Backup').fill(schedule.name);
    await this.dialog.getByPlaceholder('e.g. main_db').fill(schedule.database);
    await this.dialog.getByLabel('Frequency / Preset').selectOption('custom');
    await this.setCron(schedule.cron);
  }

  setCron(cron: string): Promise<void> {
    return this.dialog.getByPlaceholder('0 2 * * *').fill(cron);
  }

  save(): Promise<void> {
    return this.dialog.getByRole('button', { name: 'Save Schedule' }).click();
  }
}

export class BackupSchedules {
  readonly dialog: Locator;
  constructor(readonly page: Page) {
    this.dialog = page.getByRole('dialog', { name: 'Automated Scheduled Backup Runner' });
  }

  static async open(page: Page): Promise<BackupSchedules> {
    await openTool(page, 'Scheduled Backup (Cron)');
    return new BackupSchedules(page);
  }

  /** Waits until the list says there is no schedule. */
  async waitForEmptyList(): Promise<void> {
    await this.dialog.getByText('No backup schedules configured yet.', { exact: false }).waitFor();
  }

  /** Opens the form of a new schedule. */
  async newSchedule(): Promise<ScheduleForm> {
    await this.dialog.getByRole('button', { name: 'New Schedule' }).click();
    return new ScheduleForm(this.page);
  }

  /** The listed schedule named `name`, once it shows. */
  async schedule(name: string): Promise<Locator> {
    const row = this.dialog.getByTestId('cron-job-row');
    await row.getByText(name).waitFor();
    return row;
  }

  /** A schedule's last-run status ("Never run", "Success" …). */
  lastStatus(row: Locator): Promise<string | null> {
    return row.getByTestId('cron-last-status').textContent();
  }

  runNow(row: Locator): Promise<void> {
    return row.getByRole('button', { name: 'Run' }).click();
  }

  /** A schedule's Active box. */
  activeBox(row: Locator, name: string): Locator {
    return row.getByLabel(`Active ${name}`);
  }

  remove(row: Locator): Promise<void> {
    return row.getByRole('button', { name: 'Delete schedule' }).click();
  }

  /** Shows a tab by its name ("Execution History (1)", "Schedules (1)"). */
  showTab(name: string): Promise<void> {
    return this.dialog.getByRole('tab', { name }).click();
  }

  /** The entry of the execution history. */
  get historyEntry(): Locator {
    return this.dialog.getByTestId('cron-history-row');
  }
}
