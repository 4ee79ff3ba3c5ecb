// The context menu of one workspace tab: close, close others or those to the right, duplicate, pop out to
// a window of its own (inside the desktop host) and copy the title. It takes the focus on its first item;
// arrows move, Escape or Tab close it and give the focus back to its tab; a click elsewhere closes it.
import { useEffect, useRef, type RefObject } from 'react';
import { backendApi, isHostRuntime, listenWindowEvent, showToast } from '../deps';
import { nextStamp } from '../stamp';
import { OBJECTS_TAB_ID, type WorkspaceTab } from '../tabs/tabModel';

export interface MenuState {
  x: number;
  y: number;
  tab: WorkspaceTab;
}

/** The menu stays ≥190 px from the right edge and ≥200 px from the bottom edge of the window. */
export function placeMenu(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.max(0, Math.min(x, width - 190)), top: Math.max(0, Math.min(y, height - 200)) };
}

/** The element of a workspace tab in the strip. */
export const tabElementId = (id: string) => `workspace-tab-${id}`;

async function popOut(tab: WorkspaceTab) {
  try {
    await backendApi.openDetachedWindow(
      `tab_win_${nextStamp()}`,
      `${tab.title} - ZorvaSQL Studio`,
      `/?tabId=${encodeURIComponent(tab.id)}`,
    );
    showToast(`Detached "${tab.title}" to new window`, 'success');
  } catch (err) {
    showToast(`Failed to pop out window: ${err instanceof Error ? err.message : String(err)}`, 'error');
  }
}

async function copyTitle(tab: WorkspaceTab) {
  try {
    await navigator.clipboard.writeText(tab.title);
  } catch (err) {
    showToast(`Failed to copy tab title: ${err instanceof Error ? err.message : String(err)}`, 'error');
    return;
  }
  showToast(`Tab title copied: "${tab.title}"`, 'success');
}

/** Keyboard and outside clicks of an open menu; `onClose` must keep its identity while the menu is open. */
function useMenuDismissal(menu: MenuState, box: RefObject<HTMLDivElement | null>, onClose: () => void) {
  useEffect(() => {
    const el = box.current;
    const opener = document.getElementById(tabElementId(menu.tab.id));
    el?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (!el) return;
      const items = Array.from(el.querySelectorAll<HTMLElement>('[role="menuitem"]'));
      const at = items.indexOf(document.activeElement as HTMLElement);
      if (e.key === 'Escape' || e.key === 'Tab') {
        e.preventDefault();
        onClose();
        opener?.focus();
      } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const step = e.key === 'ArrowDown' ? 1 : -1;
        items[(at + step + items.length) % items.length]?.focus();
      }
    };
    el?.addEventListener('keydown', onKey);
    return () => el?.removeEventListener('keydown', onKey);
  }, [menu, box, onClose]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (box.current && e.target instanceof Node && box.current.contains(e.target)) return;
      onClose();
    };
    window.addEventListener('mousedown', onDown);
    const stop = listenWindowEvent('close-context-menus', onClose);
    return () => {
      window.removeEventListener('mousedown', onDown);
      stop();
    };
  }, [menu, box, onClose]);
}

/** What the menu can do to a tab; an action left out is not offered. */
export interface TabMenuActions {
  onCloseTab: (id: string) => void;
  onCloseOthers?: (id: string) => void;
  onCloseToRight?: (id: string) => void;
  onDuplicateTab?: (tab: WorkspaceTab) => void;
}

const ITEM_CLASS =
  'block w-full px-3 py-1.5 text-left text-[12px] text-[var(--text-main)] hover:bg-[#0969da] hover:text-white';

function MenuItem({ onClick, children }: { onClick: () => void; children: string }) {
  return (
    <button type="button" role="menuitem" tabIndex={-1} className={ITEM_CLASS} onClick={onClick}>
      {children}
    </button>
  );
}

export function TabMenu({ menu, onClose, actions }: { menu: MenuState; onClose: () => void; actions: TabMenuActions }) {
  const box = useRef<HTMLDivElement | null>(null);
  useMenuDismissal(menu, box, onClose);
  const tab = menu.tab;
  const isObjects = tab.id === OBJECTS_TAB_ID;
  const run = (fn: () => void) => () => {
    onClose();
    fn();
  };
  const { onCloseTab, onCloseOthers, onCloseToRight, onDuplicateTab } = actions;

  return (
    <div
      ref={box}
      role="menu"
      aria-label="Tab actions"
      data-dialog-exempt
      className="fixed z-[200] min-w-[180px] overflow-hidden rounded-md border border-[var(--border)] bg-[var(--bg-window)] py-1 shadow-lg"
      style={{ left: menu.x, top: menu.y }}
    >
      {!isObjects && <MenuItem onClick={run(() => onCloseTab(tab.id))}>Close Tab</MenuItem>}
      {onCloseOthers && <MenuItem onClick={run(() => onCloseOthers(tab.id))}>Close Other Tabs</MenuItem>}
      {onCloseToRight && <MenuItem onClick={run(() => onCloseToRight(tab.id))}>Close Tabs to the Right</MenuItem>}
      <div className="my-1 h-px bg-[var(--border)]" role="separator" />
      {!isObjects && onDuplicateTab && <MenuItem onClick={run(() => onDuplicateTab(tab))}>Duplicate Tab</MenuItem>}
      {!isObjects && isHostRuntime() && (
        <MenuItem onClick={run(() => void popOut(tab))}>Pop Out to New Window</MenuItem>
      )}
      <MenuItem onClick={run(() => void copyTitle(tab))}>Copy Tab Title</MenuItem>
    </div>
  );
}
