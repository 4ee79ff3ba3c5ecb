export { showToast, showConfirm, showError, showLoader, hideLoader, withLoader } from './senders';
export type { ToastDetail, ToastType, ConfirmRequest, ErrorDetail, LoaderDetail } from './types';
