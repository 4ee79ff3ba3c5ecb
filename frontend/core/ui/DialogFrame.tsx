// The pieces of the app's tool dialogs: the frame (overlay, window, title bar with its close button, an
// optional footer), the tab strip under the title, and the list table with its header row and rows.
import type { CSSProperties, FormEvent, ReactNode } from 'react';
import { X } from 'lucide-react';

export interface DialogFrameProps {
  /** The dialog's name, shown in its title bar and read out as its label. */
  title: string;
  /** Shown before the title. */
  icon?: ReactNode;
  onClose: () => void;
  /** The close button's label; "Close" when not given. */
  closeLabel?: string;
  style?: CSSProperties;
  testId?: string;
  /** With a submit handler the window is a form, so Enter in a field submits it. */
  onSubmit?: () => void;
  footer?: ReactNode;
  children: ReactNode;
}

/** A dialog over the app: the window with its title bar; the body and the footer come from the caller. */
export function DialogFrame({
  title,
  icon,
  onClose,
  closeLabel = 'Close',
  style,
  testId,
  onSubmit,
  footer,
  children,
}: DialogFrameProps) {
  const content = (
    <>
      <div className="dialog-header">
        <span className="dialog-title">
          {icon}
          {icon ? ' ' : null}
          {title}
        </span>
        <button type="button" className="dialog-close-btn" aria-label={closeLabel} onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      {children}
      {footer !== undefined && <div className="dialog-footer">{footer}</div>}
    </>
  );
  return (
    <div className="modal-overlay">
      {onSubmit ? (
        <form
          className="mac-dialog"
          role="dialog"
          aria-label={title}
          style={style}
          data-testid={testId}
          onSubmit={(e: FormEvent) => {
            e.preventDefault();
            onSubmit();
          }}
        >
          {content}
        </form>
      ) : (
        <div className="mac-dialog" role="dialog" aria-label={title} style={style} data-testid={testId}>
          {content}
        </div>
      )}
    </div>
  );
}

export interface DialogTab<T extends string> {
  id: T;
  label: string;
}

/** The tab strip under a dialog's title bar. */
export function DialogTabs<T extends string>({
  tabs,
  active,
  onSelect,
}: {
  tabs: DialogTab<T>[];
  active: T;
  onSelect: (id: T) => void;
}) {
  return (
    <div className="dialog-tabs" role="tablist">
      {tabs.map((t) => (
        <button
          key={t.id}
          type="button"
          role="tab"
          aria-selected={active === t.id}
          className={`dialog-tab-btn ${active === t.id ? 'active' : ''}`}
          onClick={() => onSelect(t.id)}
        >
          {t.label}
        </button>
      ))}
    </div>
  );
}

export interface ListColumn {
  label: ReactNode;
  /** A fixed width in pixels. */
  width?: number;
  /** Classes added to the header cell's own. */
  className?: string;
}

/**
 * A list as a table: a header row of `columns` and the caller's rows. `className` adds to the table's
 * classes (its text size, a fixed layout); `stickyHead` keeps the header row in view while the rows scroll.
 */
export function ListTable({
  columns,
  className,
  stickyHead = false,
  testId,
  children,
}: {
  columns: ListColumn[];
  className?: string;
  stickyHead?: boolean;
  testId?: string;
  children: ReactNode;
}) {
  return (
    <table className={['w-full border-collapse', className].filter(Boolean).join(' ')} data-testid={testId}>
      <thead
        className={stickyHead ? 'sticky top-0' : undefined}
        style={stickyHead ? { background: 'var(--bg-card)' } : undefined}
      >
        <tr className="text-left">
          {columns.map((c, i) => (
            <th
              key={i}
              className={['px-2 py-1.5', c.className].filter(Boolean).join(' ')}
              style={c.width === undefined ? undefined : { width: c.width }}
            >
              {c.label}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>{children}</tbody>
    </table>
  );
}

/** A row of a `ListTable`, ruled off from the one above. */
export function ListRow({
  testId,
  className,
  style,
  onClick,
  children,
}: {
  testId?: string;
  className?: string;
  style?: CSSProperties;
  onClick?: () => void;
  children: ReactNode;
}) {
  return (
    <tr
      className={['border-t', className].filter(Boolean).join(' ')}
      style={{ borderColor: 'var(--border-light)', ...style }}
      onClick={onClick}
      data-testid={testId}
    >
      {children}
    </tr>
  );
}
