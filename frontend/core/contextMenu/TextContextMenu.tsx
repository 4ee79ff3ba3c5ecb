import { useEffect, useRef, useState } from 'react';
import {
  ArrowDownAZ,
  ArrowUpAZ,
  Braces,
  ClipboardPaste,
  Copy,
  Delete,
  Eraser,
  Scissors,
  TextSelect,
  WrapText,
} from 'lucide-react';
import { emit, listen } from '../events/names';
import { showToast } from '../ui/senders';
import { Layer } from '../ui/layers';
import { keyShortcuts } from '../ui/keyShortcuts';
import {
  copyToastText,
  fieldSelection,
  formatJson,
  hasOwnMenu,
  insertText,
  isEditableTarget,
  isSelectableArea,
  isTextField,
  keyHintPrefix,
  menuPosition,
  removeSelection,
  transformText,
  writeFieldValue,
  type TransformMode,
} from './textOps';

interface MenuState {
  x: number;
  y: number;
  element: Element;
  isEditable: boolean;
  selectedText: string;
  selStart: number;
  selEnd: number;
}

interface Item {
  label: string;
  hint?: string;
  enabled: boolean;
  Icon: typeof Copy;
  run: () => void | Promise<void>;
}

function windowSelectionText(): string {
  try {
    return window.getSelection()?.toString() ?? '';
  } catch {
    return '';
  }
}

function exec(command: string, value?: string): void {
  try {
    document.execCommand(command, false, value);
  } catch {
    /* not supported here */
  }
}

/** What each item does to the text the menu was opened on. */
function textActions(menu: MenuState) {
  const el = menu.element;
  const field = isTextField(el) ? el : null;

  const copy = async () => {
    let text = menu.selectedText;
    if (!text && field) {
      const [s, e] = fieldSelection(field);
      text = field.value.slice(s, e);
    }
    if (!text) text = windowSelectionText();
    if (!text) return;
    try {
      await navigator.clipboard.writeText(text);
      showToast(copyToastText(text), 'success');
    } catch (err) {
      console.warn('Clipboard write failed:', err);
    }
  };

  const cut = async () => {
    if (field) {
      if (menu.selStart === menu.selEnd) return;
      try {
        await navigator.clipboard.writeText(menu.selectedText);
      } catch (err) {
        console.warn('Clipboard write failed:', err);
        return;
      }
      writeFieldValue(field, removeSelection(field.value, menu.selStart, menu.selEnd));
    } else {
      exec('cut');
    }
    showToast('Cut to clipboard', 'info');
  };

  const paste = async () => {
    let text: string;
    try {
      text = await navigator.clipboard.readText();
    } catch (err) {
      console.error('Clipboard read failed:', err);
      showToast('Paste requires clipboard permission', 'error');
      return;
    }
    if (!text) return;
    if (field) {
      const hasCaret = field.selectionStart !== null;
      writeFieldValue(
        field,
        insertText(field.value, hasCaret ? menu.selStart : null, hasCaret ? menu.selEnd : null, text),
      );
    } else {
      (el as HTMLElement).focus?.();
      exec('insertText', text);
    }
  };

  const remove = () => {
    if (field) {
      if (menu.selStart !== menu.selEnd)
        writeFieldValue(field, removeSelection(field.value, menu.selStart, menu.selEnd));
    } else {
      exec('delete');
    }
  };

  const clearField = () => {
    if (field) {
      writeFieldValue(field, { value: '', selStart: 0, selEnd: 0 });
      showToast('Field cleared', 'info');
    } else {
      el.textContent = '';
    }
  };

  const transform = (mode: TransformMode) => {
    if (!field) return;
    writeFieldValue(field, transformText(field.value, menu.selStart, menu.selEnd, mode));
    showToast(`Converted text (${mode})`, 'info');
  };

  const formatAsJson = () => {
    if (!field) return;
    const result = formatJson(field.value);
    if (!result.ok) {
      showToast(`Invalid JSON: ${result.message}`, 'error');
      return;
    }
    writeFieldValue(field, { value: result.value, selStart: result.value.length, selEnd: result.value.length });
    showToast('JSON formatted', 'success');
  };

  const selectAll = () => {
    if (field) {
      field.focus();
      field.select();
      return;
    }
    const area = el.closest('pre') ?? el.closest('.selectable-text') ?? el;
    const selection = window.getSelection();
    if (!selection) return;
    const range = document.createRange();
    range.selectNodeContents(area);
    selection.removeAllRanges();
    selection.addRange(range);
  };

  return { copy, cut, paste, remove, clearField, transform, formatAsJson, selectAll };
}

/** The menu's items for what was clicked: editing ones only for an editable field or area. */
function menuItems(menu: MenuState): (Item | 'separator')[] {
  const { copy, cut, paste, remove, clearField, transform, formatAsJson, selectAll } = textActions(menu);
  const el = menu.element;
  const field = isTextField(el) ? el : null;
  const hasSelection = menu.selectedText !== '';
  const prefix = keyHintPrefix(typeof navigator !== 'undefined' ? navigator.userAgent : '');
  const currentValue = field ? field.value : (el.textContent ?? '');

  const groups: (Item | 'separator')[] = [
    { label: 'Cut', hint: `${prefix}X`, enabled: menu.isEditable && hasSelection, Icon: Scissors, run: cut },
    {
      label: 'Copy',
      hint: `${prefix}C`,
      enabled: hasSelection || (menu.isEditable && currentValue !== ''),
      Icon: Copy,
      run: copy,
    },
  ];
  if (menu.isEditable)
    groups.push({ label: 'Paste', hint: `${prefix}V`, enabled: true, Icon: ClipboardPaste, run: paste });
  if (menu.isEditable && hasSelection)
    groups.push({ label: 'Delete', hint: '⌫', enabled: true, Icon: Delete, run: remove });
  if (menu.isEditable) groups.push({ label: 'Clear Field', enabled: true, Icon: Eraser, run: clearField });
  groups.push('separator');
  if (menu.isEditable) {
    groups.push(
      { label: 'UPPERCASE', enabled: true, Icon: ArrowUpAZ, run: () => transform('upper') },
      { label: 'lowercase', enabled: true, Icon: ArrowDownAZ, run: () => transform('lower') },
      { label: 'Trim Spaces', enabled: true, Icon: WrapText, run: () => transform('trim') },
      { label: 'Format JSON', enabled: true, Icon: Braces, run: formatAsJson },
      'separator',
    );
  }
  groups.push({ label: 'Select All', hint: `${prefix}A`, enabled: true, Icon: TextSelect, run: selectAll });
  return groups;
}

/** Opens the menu on a right click where it serves; closes it on a click, a scroll, Escape or another menu. */
function useTextMenuTrigger() {
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [dark, setDark] = useState(false);

  useEffect(() => {
    const onContextMenu = (e: MouseEvent) => {
      if (e.defaultPrevented) return;
      const target = e.target instanceof Element ? e.target : null;
      if (!target || hasOwnMenu(target)) return;
      const editable = isEditableTarget(target);
      let selectedText: string;
      let selStart = 0;
      let selEnd = 0;
      if (isTextField(target)) {
        [selStart, selEnd] = fieldSelection(target);
        selectedText = target.value.slice(selStart, selEnd);
      } else {
        selectedText = windowSelectionText();
      }
      if (!editable && selectedText === '' && !isSelectableArea(target)) return;
      e.preventDefault();
      e.stopPropagation();
      emit('close-context-menus');
      setDark(document.documentElement.classList.contains('dark'));
      setMenu({ x: e.clientX, y: e.clientY, element: target, isEditable: editable, selectedText, selStart, selEnd });
    };
    const close = () => setMenu(null);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    window.addEventListener('contextmenu', onContextMenu, true);
    window.addEventListener('click', close);
    window.addEventListener('scroll', close, true);
    window.addEventListener('keydown', onKey);
    const off = listen('close-context-menus', close);
    return () => {
      window.removeEventListener('contextmenu', onContextMenu, true);
      window.removeEventListener('click', close);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('keydown', onKey);
      off();
    };
  }, []);

  return { menu, setMenu, dark };
}

/** The application's own menu for text: editable fields, selected text and code or selectable areas. */
export function TextContextMenu() {
  const { menu, setMenu, dark } = useTextMenuTrigger();
  const menuRef = useRef<HTMLDivElement>(null);

  if (!menu) return null;

  const groups = menuItems(menu);
  const { left, top } = menuPosition(menu.x, menu.y, window.innerWidth, window.innerHeight);
  return (
    <div
      ref={menuRef}
      role="menu"
      aria-label="Text actions"
      data-dialog-exempt
      className={`fixed w-[190px] rounded-md border py-1 text-[12px] select-none ${dark ? 'dark' : ''}`}
      style={{
        left,
        top,
        zIndex: Layer.contextMenu,
        background: 'var(--overlay-surface)',
        color: 'var(--overlay-text)',
        borderColor: 'var(--overlay-border)',
        boxShadow: 'var(--overlay-shadow)',
      }}
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.preventDefault()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {groups.map((item, i) =>
        item === 'separator' ? (
          <div
            key={`sep${i}`}
            role="separator"
            className="my-1 border-t"
            style={{ borderColor: 'var(--overlay-border)' }}
          />
        ) : (
          <button
            key={item.label}
            type="button"
            role="menuitem"
            aria-disabled={!item.enabled}
            aria-keyshortcuts={item.hint && keyShortcuts(item.hint)}
            className={`flex w-full items-center gap-2 px-3 py-1 text-left ${item.enabled ? 'hover:bg-[var(--overlay-hover)]' : 'cursor-default opacity-40'}`}
            onClick={() => {
              if (!item.enabled) return;
              setMenu(null);
              void item.run();
            }}
          >
            <item.Icon size={13} aria-hidden />
            <span className="flex-1">{item.label}</span>
            {item.hint ? (
              <span style={{ color: 'var(--overlay-muted)' }} aria-hidden="true">
                {item.hint}
              </span>
            ) : null}
          </button>
        ),
      )}
    </div>
  );
}
