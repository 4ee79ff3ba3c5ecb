// Stacking of the overlays, from the top: the file-drop overlay and the welcome guide, which cover
// everything while they show; PIN dialog; toasts, loader and text menu; error dialog; confirmation;
// then the features' own modal dialogs (use `Layer.modal` or lower).
export const Layer = {
  fileDrop: 20000,
  welcome: 19000,
  pin: 10000,
  toast: 9500,
  loader: 9400,
  contextMenu: 9300,
  error: 9000,
  confirm: 8500,
  modal: 8000,
} as const;
