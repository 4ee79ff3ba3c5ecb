// Stacking of the overlays, from the top: PIN dialog; toasts, loader and text menu; error dialog;
// confirmation; then the features' own modal dialogs (use `Layer.modal` or lower).
export const Layer = {
  pin: 10000,
  toast: 9500,
  loader: 9400,
  contextMenu: 9300,
  error: 9000,
  confirm: 8500,
  modal: 8000,
} as const;
