import './theme.css';
import { ToastStack } from './ToastStack';
import { GlobalDialogHost } from './GlobalDialogHost';
import { TextContextMenu } from '../contextMenu/TextContextMenu';

/**
 * The shared overlays, mounted once after every other dialog of the workspace: toasts, the loader,
 * confirmation and error dialogs (with the PIN dialog) and the text context menu.
 */
export function UiServiceHost() {
  return (
    <>
      <ToastStack />
      <GlobalDialogHost />
      <TextContextMenu />
    </>
  );
}
