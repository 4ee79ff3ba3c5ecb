// Statements of the explorer's operations, run under the loader; a failure is shown under the
// operation's error title, and the caller learns only whether it succeeded.

import { hideLoader, showError, showLoader, type ConnectionProfile, type ExplorerApi } from '../deps';
import { errText } from './operationsModel';

export async function runStatement(
  api: ExplorerApi,
  p: ConnectionProfile,
  database: string,
  buildSql: () => string,
  loader: readonly [title: string, message: string],
  errorTitle: string,
  fallback = 'Database error occurred',
): Promise<boolean> {
  showLoader(loader[0], loader[1]);
  try {
    const res = await api.executeQuery(p, database, buildSql());
    if (res && res.success === true) return true;
    showError((res && res.error) || fallback, errorTitle);
    return false;
  } catch (e) {
    showError(errText(e, fallback), errorTitle);
    return false;
  } finally {
    hideLoader();
  }
}

/**
 * The steps of a confirmed operation, in order under one loader. The first failure is shown under its step's
 * error title and ends the run; the caller learns only whether every step succeeded.
 */
export async function runSteps(
  api: ExplorerApi,
  p: ConnectionProfile,
  database: string,
  steps: readonly { sql: string; errorTitle: string }[],
  loader: readonly [title: string, message: string],
  fallback = 'Database error occurred',
): Promise<boolean> {
  showLoader(loader[0], loader[1]);
  try {
    for (const step of steps) {
      try {
        const res = await api.executeQuery(p, database, step.sql);
        if (res && res.success === true) continue;
        showError((res && res.error) || fallback, step.errorTitle);
      } catch (e) {
        showError(errText(e, fallback), step.errorTitle);
      }
      return false;
    }
    return true;
  } finally {
    hideLoader();
  }
}
