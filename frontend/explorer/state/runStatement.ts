// One statement of a tree operation, run under the loader; a failure is shown under the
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
