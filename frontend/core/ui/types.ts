// Details of the UI service events.

export type ToastType = 'info' | 'success' | 'warning' | 'error';

export interface ToastDetail {
  id: number;
  type: ToastType | string;
  title?: string;
  message: string;
  duration?: number;
}

export interface ConfirmRequest {
  title?: string;
  message: string;
  itemName?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  /** Only the value false turns the red look off. */
  isDanger?: boolean;
  isDestructive?: boolean;
  onConfirm: () => unknown;
  onCancel?: () => void;
  /** A third answer beside cancel and confirm: its button closes the dialog, then runs `onClick`. */
  extraAction?: { label: string; onClick: () => void };
}

export interface ErrorDetail {
  message: string;
  title?: string;
  detail?: string;
  onClose?: () => void;
}

export interface LoaderDetail {
  open: boolean;
  title?: string;
  message?: string;
}
