export { showToast, showConfirm, showError, showLoader, hideLoader, withLoader } from './senders';
export type { ToastDetail, ToastType, ConfirmRequest, ErrorDetail, LoaderDetail } from './types';
export { ToastStack, DEFAULT_TOAST_MS } from './ToastStack';
export { GlobalDialogHost } from './GlobalDialogHost';
export { UiServiceHost } from './UiServiceHost';
export { Layer } from './layers';
export { NotBuiltNotice } from './NotBuiltNotice';
export { DialogFrame, DialogCloseButton, DialogTabs, ListTable, ListRow } from './DialogFrame';
export type { DialogFrameProps, DialogTab, ListColumn } from './DialogFrame';
