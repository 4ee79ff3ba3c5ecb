// The pieces of the app's dialogs: the one modal frame (overlay, window, focus rules, and for tool dialogs a
// title bar with its close button and an optional footer), the tab strip under the title, and the list table with its header row and rows.
import {
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type FormEvent,
  type KeyboardEvent,
  type ReactNode,
  type Ref,
} from 'react';
import { X } from 'lucide-react';
import { openDialog } from './dialogFocus';

export interface DialogFrameProps {
  /** The dialog's name, read out as its label and, unless `bare`, shown in its title bar. */
  title: string;
  /** The caller draws the whole window; the frame gives the overlay, the dialog role and the focus rules. */
  bare?: boolean;
  /** Shown before the title. */
  icon?: ReactNode;
  onClose: () => void;
  /** What Escape does: `onClose` when not given; `false` keeps the dialog open (the key still stops here). */
  onEscape?: (() => void) | false;
  /** Called on a press on the backdrop itself (outside the window); nothing when not given. */
  onBackdrop?: () => void;
  /** The close button's label; "Close" when not given. */
  closeLabel?: string;
  /** The window's classes; "mac-dialog" when not given. */
  className?: string;
  style?: CSSProperties;
  testId?: string;
  /** The overlay's classes; "modal-overlay" when not given. */
  overlayClassName?: string;
  overlayStyle?: CSSProperties;
  overlayTestId?: string;
  /** A selector of the element that takes the focus on opening (else `[data-autofocus]`, else the first control). */
  initialFocus?: string;
  /** The id of the element that labels the dialog, instead of `title`. */
  labelledBy?: string;
  describedBy?: string;
  role?: 'dialog' | 'alertdialog';
  /** With a submit handler the window is a form, so Enter in a field submits it. */
  onSubmit?: () => void;
  footer?: ReactNode;
  children: ReactNode;
}

/**
 * Every modal dialog of the app goes through this frame: it takes the focus when it opens, keeps Tab
 * inside, closes on Escape, makes what lies behind inert and gives the focus back on closing.
 */
export function DialogFrame({
  title,
  bare = false,
  icon,
  onClose,
  onEscape,
  onBackdrop,
  closeLabel = 'Close',
  className = 'mac-dialog',
  style,
  testId,
  overlayClassName = 'modal-overlay',
  overlayStyle,
  overlayTestId,
  initialFocus,
  labelledBy,
  describedBy,
  role = 'dialog',
  onSubmit,
  footer,
  children,
}: DialogFrameProps) {
  const overlayRef = useRef<HTMLDivElement>(null);
  const windowRef = useRef<HTMLElement>(null);
  const escape = useRef<(() => void) | null>(null);
  escape.current = onEscape === false ? null : (onEscape ?? onClose);
  const focusSelector = useRef(initialFocus);
  // Read while rendering for the first time, before any field of the dialog can take the focus.
  const [opener] = useState(() => (typeof document === 'undefined' ? null : document.activeElement));

  useLayoutEffect(() => {
    const dialog = windowRef.current;
    const root = overlayRef.current;
    if (!dialog || !root) return;
    return openDialog({
      dialog,
      root,
      onEscape: () => escape.current?.(),
      initialFocus: focusSelector.current,
      opener,
    });
  }, [opener]);

  const content = bare ? (
    children
  ) : (
    <>
      <div className="dialog-header">
        <span className="dialog-title">
          {icon}
          {icon ? ' ' : null}
          {title}
        </span>
        <button
          type="button"
          className="dialog-close-btn"
          aria-label={closeLabel}
          title={closeLabel}
          data-dialog-close
          onClick={onClose}
        >
          <X size={14} aria-hidden />
        </button>
      </div>
      {children}
      {footer !== undefined && <div className="dialog-footer">{footer}</div>}
    </>
  );
  const windowProps = {
    className,
    role,
    'aria-modal': true as const,
    'aria-label': labelledBy ? undefined : title,
    'aria-labelledby': labelledBy,
    'aria-describedby': describedBy,
    tabIndex: -1,
    style,
    'data-testid': testId,
  };
  return (
    <div
      ref={overlayRef}
      className={overlayClassName}
      style={overlayStyle}
      data-testid={overlayTestId}
      onMouseDown={onBackdrop ? (e) => e.target === e.currentTarget && onBackdrop() : undefined}
    >
      {onSubmit ? (
        <form
          {...windowProps}
          ref={windowRef as React.Ref<HTMLFormElement>}
          onSubmit={(e: FormEvent) => {
            e.preventDefault();
            onSubmit();
          }}
        >
          {content}
        </form>
      ) : (
        <div {...windowProps} ref={windowRef as React.Ref<HTMLDivElement>}>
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

/** What makes a `ListTable` a list of one tab stop whose keys move an active row (see listKeys). */
export interface ListGrid {
  label: string;
  /** The id of the element the list points at as its active one. */
  activeId?: string;
  onKeyDown: (e: KeyboardEvent<HTMLTableElement>) => void;
  ref?: Ref<HTMLTableElement>;
}

/**
 * A list as a table: a header row of `columns` and the caller's rows. `className` adds to the table's
 * classes (its text size, a fixed layout); `stickyHead` keeps the header row in view while the rows scroll;
 * with `grid` the table is one tab stop that its keys walk.
 */
export function ListTable({
  columns,
  className,
  stickyHead = false,
  testId,
  grid,
  children,
}: {
  columns: ListColumn[];
  className?: string;
  stickyHead?: boolean;
  testId?: string;
  grid?: ListGrid;
  children: ReactNode;
}) {
  const gridProps = grid
    ? {
        ref: grid.ref,
        role: 'grid',
        'aria-label': grid.label,
        'aria-readonly': true,
        'aria-activedescendant': grid.activeId,
        tabIndex: 0,
        onKeyDown: grid.onKeyDown,
      }
    : {};
  return (
    <table
      className={['w-full border-collapse', grid ? 'focus-ring-inset' : '', className].filter(Boolean).join(' ')}
      data-testid={testId}
      {...gridProps}
    >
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
  selected,
  rowIndex,
  children,
}: {
  testId?: string;
  className?: string;
  style?: CSSProperties;
  onClick?: () => void;
  /** In a list of one tab stop: whether this is its chosen row. */
  selected?: boolean;
  /** Its place in the list, for finding it again (scrolling it into view). */
  rowIndex?: number;
  children: ReactNode;
}) {
  return (
    <tr
      className={['border-t', className].filter(Boolean).join(' ')}
      style={{ borderColor: 'var(--border-light)', ...style }}
      onClick={onClick}
      aria-selected={selected}
      data-row-index={rowIndex}
      data-testid={testId}
    >
      {children}
    </tr>
  );
}

/** The small "Close" cross in a dialog's title row; the frame skips it when it places the focus. */
export function DialogCloseButton({
  onClick,
  disabled,
  size = 14,
}: {
  onClick: () => void;
  disabled?: boolean;
  /** The cross's size in pixels. */
  size?: number;
}) {
  return (
    <button
      type="button"
      aria-label="Close"
      title="Close"
      data-dialog-close
      disabled={disabled}
      onClick={onClick}
      className="rounded p-1 opacity-70 hover:opacity-100 disabled:opacity-30"
    >
      <X size={size} aria-hidden />
    </button>
  );
}
