// Shared frame of the sidebar's context menus: placement inside the window, items,
// separators and hover submenus.

import { useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import { ChevronRight } from 'lucide-react';
import { placeMenu } from '../tree/searchRule';
import { keyShortcuts } from '../deps';

export interface MenuItemSpec {
  kind?: 'item';
  label: ReactNode;
  icon?: ReactNode;
  hint?: string;
  bold?: boolean;
  danger?: boolean;
  color?: string;
  onSelect: () => void;
  testId?: string;
}
export interface MenuSubSpec {
  kind: 'sub';
  key: string;
  label: ReactNode;
  icon?: ReactNode;
  items: MenuEntry[];
}
export type MenuEntry = MenuItemSpec | MenuSubSpec | { kind: 'separator' } | null | false | undefined;

interface Props {
  x: number;
  y: number;
  width: number;
  height: number;
  minWidth: number;
  entries: MenuEntry[];
  onClose: () => void;
  testId?: string;
}

const itemStyle = (hover: boolean, danger?: boolean, color?: string, bold?: boolean): CSSProperties => ({
  background: hover ? (danger ? '#dc2626' : '#0969da') : 'transparent',
  color: hover ? '#fff' : danger ? '#dc2626' : (color ?? 'var(--text-main)'),
  fontWeight: bold ? 600 : 400,
});

function Entries({
  entries,
  onClose,
  openSub,
  setOpenSub,
}: {
  entries: MenuEntry[];
  onClose: () => void;
  openSub: string | null;
  setOpenSub: (k: string | null) => void;
}) {
  const [hover, setHover] = useState<number | null>(null);
  return (
    <>
      {entries.map((e, i) => {
        if (!e) return null;
        if (e.kind === 'separator')
          return <div key={i} className="my-1 h-px" style={{ background: 'var(--border)' }} />;
        if (e.kind === 'sub') {
          const open = openSub === e.key;
          return (
            <div
              key={i}
              className="relative"
              onMouseEnter={() => {
                setHover(i);
                setOpenSub(e.key);
              }}
              onMouseLeave={() => setHover(null)}
            >
              <div
                role="menuitem"
                aria-haspopup="menu"
                aria-expanded={open}
                tabIndex={-1}
                data-menu-sub={e.key}
                className="flex h-6 cursor-default items-center gap-2 px-3"
                style={itemStyle(hover === i || open)}
              >
                {e.icon}
                <span className="flex-1 truncate">{e.label}</span>
                <ChevronRight size={12} />
              </div>
              {open && (
                <div
                  role="menu"
                  data-submenu
                  className="absolute rounded-md py-1 shadow-lg"
                  style={{
                    left: 'calc(100% - 2px)',
                    top: -4,
                    minWidth: 170,
                    zIndex: 10000,
                    background: 'var(--bg-window)',
                    border: '1px solid var(--border)',
                  }}
                >
                  <Entries entries={e.items} onClose={onClose} openSub={null} setOpenSub={() => {}} />
                </div>
              )}
            </div>
          );
        }
        return (
          <div
            key={i}
            role="menuitem"
            tabIndex={-1}
            aria-keyshortcuts={e.hint && keyShortcuts(e.hint)}
            data-testid={e.testId}
            className="flex h-6 cursor-default items-center gap-2 px-3"
            style={itemStyle(hover === i, e.danger, e.color, e.bold)}
            onMouseEnter={() => {
              setHover(i);
              setOpenSub(null);
            }}
            onMouseLeave={() => setHover(null)}
            onClick={(ev) => {
              ev.stopPropagation();
              onClose();
              e.onSelect();
            }}
          >
            {e.icon}
            <span className="flex-1 truncate">{e.label}</span>
            {e.hint && (
              <span className="font-mono text-[10px] opacity-70" aria-hidden="true">
                {e.hint}
              </span>
            )}
          </div>
        );
      })}
    </>
  );
}

// The items of the menu (or submenu) that `item` sits in.
function siblings(item: HTMLElement): HTMLElement[] {
  const menu = item.closest('[role="menu"]');
  if (!menu) return [];
  return Array.from(menu.querySelectorAll<HTMLElement>('[role="menuitem"]')).filter(
    (el) => el.closest('[role="menu"]') === menu,
  );
}

export function MenuFrame({ x, y, width, height, minWidth, entries, onClose, testId }: Props) {
  const [openSub, setOpenSub] = useState<string | null>(null);
  const pos = placeMenu(x, y, width, height, window.innerWidth, window.innerHeight);
  const box = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // The menu takes the focus on its first item and, closed without a choice that moved it elsewhere,
  // hands it back to where it was (the tree row it was opened from).
  useLayoutEffect(() => {
    const opener = document.activeElement as HTMLElement | null;
    const menu = box.current;
    menu?.querySelector<HTMLElement>('[role="menuitem"]')?.focus({ preventScroll: true });
    return () => {
      const now = document.activeElement;
      const lost = !now || now === document.body || !now.isConnected || !!menu?.contains(now);
      if (lost && opener && opener !== document.body && opener.isConnected) opener.focus({ preventScroll: true });
    };
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const item = (e.target as HTMLElement).closest<HTMLElement>('[role="menuitem"]');
    if (!item) return;
    const list = siblings(item);
    const at = list.indexOf(item);
    const move = (to: HTMLElement | undefined) => to?.focus({ preventScroll: true });
    switch (e.key) {
      case 'ArrowDown':
        move(list[(at + 1) % list.length]);
        break;
      case 'ArrowUp':
        move(list[(at - 1 + list.length) % list.length]);
        break;
      case 'Home':
        move(list[0]);
        break;
      case 'End':
        move(list[list.length - 1]);
        break;
      case 'ArrowRight':
        if (item.dataset.menuSub) {
          setOpenSub(item.dataset.menuSub);
          // The submenu is drawn on the next render.
          requestAnimationFrame(() =>
            item.parentElement?.querySelector<HTMLElement>('[data-submenu] [role="menuitem"]')?.focus(),
          );
        }
        break;
      case 'ArrowLeft': {
        const sub = item.closest('[data-submenu]');
        const owner = sub?.parentElement?.querySelector<HTMLElement>('[data-menu-sub]');
        if (owner) {
          setOpenSub(null);
          owner.focus();
        }
        break;
      }
      case 'Enter':
      case ' ':
        if (item.dataset.menuSub) {
          setOpenSub(item.dataset.menuSub);
          requestAnimationFrame(() =>
            item.parentElement?.querySelector<HTMLElement>('[data-submenu] [role="menuitem"]')?.focus(),
          );
        } else item.click();
        break;
      case 'Escape':
        closeRef.current();
        break;
      case 'Tab':
        closeRef.current();
        break;
      default:
        return;
    }
    e.preventDefault();
    e.stopPropagation();
  };

  return (
    <div
      ref={box}
      role="menu"
      aria-label={typeof testId === 'string' ? testId.replace(/-/g, ' ') : 'Actions'}
      data-testid={testId}
      onKeyDown={onKeyDown}
      className="fixed rounded-md py-1 text-xs shadow-xl select-none"
      style={{
        ...pos,
        zIndex: 9999,
        minWidth,
        background: 'var(--bg-window)',
        border: '1px solid var(--border)',
        color: 'var(--text-main)',
      }}
      onClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
      onMouseLeave={() => setOpenSub(null)}
    >
      <Entries entries={entries} onClose={onClose} openSub={openSub} setOpenSub={setOpenSub} />
    </div>
  );
}
