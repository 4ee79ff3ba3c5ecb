// The sidebar's context menus: one state per menu, all closed by a click, another context menu, Escape or
// the workspace's "close context menus" event; a menu opened from the tree closes every other one first.

import { useCallback, useEffect, useState, type MouseEvent } from 'react';
import { closeAllContextMenus, CLOSE_CONTEXT_MENUS } from '../deps';
import type { ConnMenuState } from '../menus/ConnectionContextMenu';
import type { GroupMenuState } from '../menus/GroupContextMenu';
import type { DbMenuState } from '../menus/DatabaseContextMenu';
import type { TableMenuState } from '../menus/TableContextMenu';

/** `closeOthers` closes the menus kept elsewhere (the saved-query menu of the database tools). */
export function useSidebarMenus(closeOthers: () => void) {
  const [connMenu, setConnMenu] = useState<ConnMenuState | null>(null);
  const [groupMenu, setGroupMenu] = useState<GroupMenuState | null>(null);
  const [dbMenu, setDbMenu] = useState<DbMenuState | null>(null);
  const [tableMenu, setTableMenu] = useState<TableMenuState | null>(null);
  const closeMenus = useCallback(() => {
    setConnMenu(null);
    setGroupMenu(null);
    setDbMenu(null);
    setTableMenu(null);
    closeOthers();
  }, [closeOthers]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeMenus();
    };
    window.addEventListener('click', closeMenus);
    window.addEventListener('contextmenu', closeMenus);
    window.addEventListener(CLOSE_CONTEXT_MENUS, closeMenus);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('click', closeMenus);
      window.removeEventListener('contextmenu', closeMenus);
      window.removeEventListener(CLOSE_CONTEXT_MENUS, closeMenus);
      window.removeEventListener('keydown', onKey);
    };
  }, [closeMenus]);
  /** Opens a menu from the tree: cancel the browser's menu, close every other menu, then set this one. */
  const openMenu = (e: MouseEvent, set: () => void) => {
    e.preventDefault();
    e.stopPropagation();
    closeAllContextMenus();
    set();
  };
  return { connMenu, setConnMenu, groupMenu, setGroupMenu, dbMenu, setDbMenu, tableMenu, setTableMenu, openMenu };
}
