export function TextContextMenu() {
  return null;
}
