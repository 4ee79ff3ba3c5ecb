// What the server area takes from the other areas, each through its index.
export {
  type AdvisorReport,
  type ConnectionProfile,
  type ServerProcess,
  backendApi,
  engineOf,
  showConfirm,
  showError,
  showToast,
} from '../core';
export { DialogFrame, entersHeadings, headingKey, isListKey, movedRow, rowsPerPage } from '../core';
