// The way out of a control that keeps Tab for itself (an editor indents with it, a grid moves between its
// cells): drawn while the focus is inside the nearest `group` ancestor, and read by a screen reader through
// the control's aria-describedby.
export function KeyHint({ id, text }: { id: string; text: string }) {
  return (
    <div
      id={id}
      data-testid="key-hint"
      className="pointer-events-none absolute right-2 bottom-1 z-20 hidden rounded border border-[var(--border)] bg-[var(--bg-toolbar)] px-1.5 text-[11px] text-[var(--text-main)] group-focus-within:block"
    >
      {text}
    </div>
  );
}
