// Keyboard focus for modal dialogs: one stack of open dialogs. The topmost one takes the focus when it
// opens, keeps Tab and Shift+Tab inside, closes on Escape, and hands the focus back to what had it when
// it closes. Everything outside the topmost dialog is made inert while it shows, except the overlays
// that sit above every dialog (toasts, the loader, the text menu), which carry `data-dialog-exempt`.

const TABBABLE = [
  'a[href]',
  'area[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'iframe',
  '[tabindex]',
  '[contenteditable=""]',
  '[contenteditable="true"]',
].join(',');

/** Marks an element (and what is in it) as never made inert behind a dialog. */
export const DIALOG_EXEMPT_ATTR = 'data-dialog-exempt';

function shown(el: HTMLElement): boolean {
  if (el.closest('[hidden],[inert]')) return false;
  const check = (el as HTMLElement & { checkVisibility?: (o?: object) => boolean }).checkVisibility;
  return typeof check === 'function' ? check.call(el, { visibilityProperty: true }) : true;
}

/** The elements inside `root` that Tab reaches, in document order. */
export function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (el) => el.tabIndex >= 0 && !skippedRadio(el) && shown(el),
  );
}

// Tab stops on one radio of a group: the checked one, or every one while none is.
function skippedRadio(el: HTMLElement): boolean {
  if (!(el instanceof HTMLInputElement) || el.type !== 'radio' || el.checked || !el.name) return false;
  const scope = el.form ?? el.ownerDocument;
  return Array.from(scope.querySelectorAll<HTMLInputElement>(`input[type="radio"]`)).some(
    (r) => r.name === el.name && r.checked,
  );
}

export interface DialogOptions {
  /** The element that is the dialog (role="dialog"); focus stays inside it. */
  dialog: HTMLElement;
  /** The dialog's outermost element (its overlay); everything beside it and its ancestors goes inert. */
  root?: HTMLElement;
  /** What Escape does while this dialog is on top; null swallows Escape without closing. */
  onEscape: (() => void) | null;
  /** A selector of the element to focus first; otherwise `[data-autofocus]`, then the first field or button. */
  initialFocus?: string;
}

interface Entry {
  dialog: HTMLElement;
  onEscape: (() => void) | null;
  opener: HTMLElement | null;
  inerted: Element[];
  lifted: Element[];
}

const stack: Entry[] = [];
// How many open dialogs want an element inert; an element already inert by its own markup is never touched.
const inertBy = new Map<Element, number>();

function addInert(el: Element, entry: Entry) {
  const n = inertBy.get(el) ?? 0;
  if (n === 0) {
    if (el.hasAttribute('inert')) return;
    el.setAttribute('inert', '');
  }
  inertBy.set(el, n + 1);
  entry.inerted.push(el);
}

function dropInert(el: Element) {
  const n = inertBy.get(el) ?? 0;
  if (n <= 1) {
    inertBy.delete(el);
    el.removeAttribute('inert');
  } else inertBy.set(el, n - 1);
}

function makeBackgroundInert(root: HTMLElement, entry: Entry) {
  const body = root.ownerDocument.body;
  for (let node: Element = root; node !== body && node.parentElement; node = node.parentElement) {
    // A dialog opened inside a part that an earlier dialog made inert: lift that part while this one shows;
    // its other children go inert below.
    if (inertBy.has(node) && node.hasAttribute('inert')) {
      node.removeAttribute('inert');
      entry.lifted.push(node);
    }
    for (const sib of Array.from(node.parentElement.children)) {
      if (sib === node || sib.hasAttribute(DIALOG_EXEMPT_ATTR)) continue;
      if (sib.tagName === 'SCRIPT' || sib.tagName === 'STYLE' || sib.tagName === 'TEMPLATE') continue;
      addInert(sib, entry);
    }
  }
}

function top(): Entry | undefined {
  return stack[stack.length - 1];
}

function focusFirst(entry: Entry, initialFocus?: string) {
  const { dialog } = entry;
  const chosen =
    (initialFocus ? dialog.querySelector<HTMLElement>(initialFocus) : null) ??
    dialog.querySelector<HTMLElement>('[data-autofocus],[autofocus]');
  if (chosen && shown(chosen)) {
    chosen.focus();
    if (dialog.contains(document.activeElement)) return;
  }
  const all = tabbables(dialog);
  const first = all.find((el) => !el.matches('[data-dialog-close]')) ?? all[0];
  (first ?? dialog).focus();
}

function inExempt(el: Element | null): boolean {
  return !!el?.closest(`[${DIALOG_EXEMPT_ATTR}]`);
}

function onKeyDown(e: KeyboardEvent) {
  const entry = top();
  if (!entry || e.defaultPrevented) return;
  if (e.key === 'Escape') {
    // Whatever lies behind must not act on it: the dialog on top owns the key.
    e.preventDefault();
    e.stopPropagation();
    entry.onEscape?.();
  } else if (e.key === 'Tab' && !e.altKey && !e.ctrlKey && !e.metaKey) {
    const items = tabbables(entry.dialog);
    const active = document.activeElement as HTMLElement | null;
    const inside = !!active && entry.dialog.contains(active);
    if (inExempt(active)) return;
    if (items.length === 0) {
      e.preventDefault();
      entry.dialog.focus();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    if (e.shiftKey && (!inside || active === first || active === entry.dialog)) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (!inside || active === last)) {
      e.preventDefault();
      first.focus();
    }
  }
}

function onFocusIn(e: FocusEvent) {
  const entry = top();
  const target = e.target as Element | null;
  if (!entry || !target || entry.dialog.contains(target) || inExempt(target)) return;
  focusFirst(entry);
}

function listen(on: boolean) {
  const fn = on ? document.addEventListener.bind(document) : document.removeEventListener.bind(document);
  fn('keydown', onKeyDown);
  fn('focusin', onFocusIn);
}

/**
 * Registers an open dialog: it goes on top, what lies behind goes inert, and the focus moves in.
 * The returned function closes it: inertness is undone and the focus returns to its opener.
 */
export function openDialog(opts: DialogOptions): () => void {
  const active = document.activeElement as HTMLElement | null;
  const entry: Entry = {
    dialog: opts.dialog,
    onEscape: opts.onEscape,
    opener: active && active !== document.body && !opts.dialog.contains(active) ? active : null,
    inerted: [],
    lifted: [],
  };
  if (stack.length === 0) listen(true);
  stack.push(entry);
  makeBackgroundInert(opts.root ?? opts.dialog, entry);
  if (!opts.dialog.contains(document.activeElement)) focusFirst(entry, opts.initialFocus);

  return () => {
    const i = stack.indexOf(entry);
    if (i < 0) return;
    const wasTop = i === stack.length - 1;
    stack.splice(i, 1);
    for (const el of entry.inerted) dropInert(el);
    for (const el of entry.lifted) if (inertBy.has(el)) el.setAttribute('inert', '');
    if (stack.length === 0) listen(false);
    if (!wasTop) return;
    const now = document.activeElement;
    const lost = !now || now === document.body || entry.dialog.contains(now) || !now.isConnected;
    if (!lost) return;
    const opener = entry.opener;
    if (opener && opener.isConnected && !opener.closest('[inert]')) opener.focus({ preventScroll: true });
    else {
      const under = top();
      if (under) focusFirst(under);
    }
  };
}

/** Whether `dialog` is the open dialog on top. */
export function isTopDialog(dialog: HTMLElement): boolean {
  return top()?.dialog === dialog;
}

/** How many dialogs are open (for tests). */
export function openDialogCount(): number {
  return stack.length;
}
