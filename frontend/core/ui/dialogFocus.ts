// Keyboard focus for modal dialogs: one stack of open dialogs. The topmost one takes the focus when it
// opens, keeps Tab and Shift+Tab inside, closes on Escape, and hands the focus back to what had it when
// it closes. A control that drops the focus on the page's body keeps its place: gone (a step's buttons
// replaced by the next's), the dialog takes the focus back; disabled while it works, the focus returns to
// it once it is enabled again, and a dialog it opens meanwhile (an error) hands the focus back to it. Everything outside the topmost dialog is made inert while it shows, except the overlays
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
  /**
   * What had the focus before the dialog rendered, when the caller knows it: a field of the dialog that
   * focuses itself as it mounts has already taken the focus by the time the dialog registers.
   */
  opener?: Element | null;
}

interface Entry {
  dialog: HTMLElement;
  root: HTMLElement;
  onEscape: (() => void) | null;
  opener: HTMLElement | null;
  /** Where it lies in the page's stacking: the z-index of its outermost layer. */
  z: number;
  /** The control of this dialog that last had the focus. */
  last: HTMLElement | null;
  /** Watches the dialog's content for the focused control going away or coming back. */
  watch: MutationObserver | null;
}

// Open dialogs, bottom to top as the user sees them (by stacking, then by opening order).
const stack: Entry[] = [];
// The elements made inert for the dialog on top; an element inert by its own markup is never touched.
const ours = new Set<Element>();

/** The z-index of the outermost element at or above `el` that sets one: the layer the user sees it on. */
function layerOf(el: HTMLElement): number {
  let z = 0;
  for (let node: HTMLElement | null = el; node && node !== node.ownerDocument.body; node = node.parentElement) {
    const v = Number.parseInt(getComputedStyle(node).zIndex, 10);
    if (Number.isFinite(v)) z = v;
  }
  return z;
}

// Everything beside the top dialog's layer and beside each of its ancestors goes inert, the lower
// dialogs included; what a dialog no longer on top made inert is given back first.
function applyInert() {
  for (const el of ours) el.removeAttribute('inert');
  ours.clear();
  const entry = top();
  if (!entry) return;
  const body = entry.root.ownerDocument.body;
  for (let node: Element = entry.root; node !== body && node.parentElement; node = node.parentElement) {
    for (const sib of Array.from(node.parentElement.children)) {
      if (sib === node || sib.hasAttribute(DIALOG_EXEMPT_ATTR) || sib.hasAttribute('inert')) continue;
      if (sib.tagName === 'SCRIPT' || sib.tagName === 'STYLE' || sib.tagName === 'TEMPLATE') continue;
      sib.setAttribute('inert', '');
      ours.add(sib);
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
  const target = e.target as HTMLElement | null;
  if (!entry || !target || inExempt(target)) return;
  if (!entry.dialog.contains(target)) focusFirst(entry);
  else if (target !== entry.dialog) entry.last = target;
}

/** After a change inside the dialog on top, while the focus sits on the page's body (see the top comment). */
function regainFocus(entry: Entry) {
  const now = document.activeElement;
  if (top() !== entry || (now && now !== document.body)) return;
  const last = entry.last;
  if (!last || !entry.dialog.contains(last)) focusFirst(entry);
  else if (tabbables(entry.dialog).includes(last)) last.focus({ preventScroll: true });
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
  const active = ((opts.opener?.isConnected ? opts.opener : null) ?? document.activeElement) as HTMLElement | null;
  const root = opts.root ?? opts.dialog;
  // With the focus on the body, the opener is the control of the dialog below that last had it: a button
  // that is disabled while its work runs, whose failure this dialog reports.
  const below = top()?.last;
  const entry: Entry = {
    dialog: opts.dialog,
    root,
    onEscape: opts.onEscape,
    opener:
      active && active !== document.body
        ? opts.dialog.contains(active)
          ? null
          : active
        : below?.isConnected
          ? below
          : null,
    z: layerOf(root),
    last: null,
    watch: null,
  };
  if (typeof MutationObserver !== 'undefined') {
    entry.watch = new MutationObserver(() => regainFocus(entry));
    entry.watch.observe(opts.dialog, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ['disabled'],
    });
  }
  if (stack.length === 0) listen(true);
  // A dialog opened under one that covers it (a lower layer) waits beneath it, without the focus.
  const at = stack.findIndex((e) => e.z > entry.z);
  stack.splice(at < 0 ? stack.length : at, 0, entry);
  applyInert();
  if (top() === entry && !opts.dialog.contains(document.activeElement)) focusFirst(entry, opts.initialFocus);

  return () => {
    entry.watch?.disconnect();
    const i = stack.indexOf(entry);
    if (i < 0) return;
    const wasTop = i === stack.length - 1;
    stack.splice(i, 1);
    applyInert();
    if (stack.length === 0) listen(false);
    if (!wasTop) return;
    const now = document.activeElement;
    const lost = !now || now === document.body || entry.dialog.contains(now) || !now.isConnected;
    const under = top();
    if (!lost && !(under && !under.dialog.contains(now))) return;
    const opener = entry.opener;
    if (opener && opener.isConnected && !opener.closest('[inert]')) opener.focus({ preventScroll: true });
    else if (under) focusFirst(under);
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
