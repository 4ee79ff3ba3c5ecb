// The strip of workspace tabs with the new-query, scratchpad and inspector buttons and a context menu per tab.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import {
  Activity,
  Code2,
  Columns3,
  Database,
  FileCode,
  FileText,
  Folder,
  Globe,
  LayoutGrid,
  Leaf,
  NotebookPen,
  Plus,
  Server,
  ShieldCheck,
  SquareTerminal,
  Table2,
  Workflow,
  PanelRight,
  X,
  Zap,
} from 'lucide-react';
import { backendApi, emitWindowEvent, isHostRuntime, listenWindowEvent, showToast } from '../deps';
import { nextStamp } from '../stamp';
import { OBJECTS_TAB_ID, type TabKind, type WorkspaceTab } from '../tabs/tabModel';

export interface TabBarProps {
  tabs: WorkspaceTab[];
  activeTabId: string;
  onSelectTab: (id: string) => void;
  onCloseTab: (id: string) => void;
  onCloseOthers?: (id: string) => void;
  onCloseToRight?: (id: string) => void;
  onDuplicateTab?: (tab: WorkspaceTab) => void;
  onNewQueryTab: () => void;
  onOpenScratchpad?: () => void;
  inspectorOpen: boolean;
  onToggleInspector: () => void;
}

const LINE_ICONS: Partial<Record<TabKind, { Icon: typeof Plus; color: string }>> = {
  terminal: { Icon: SquareTerminal, color: '#0969da' },
  sftp: { Icon: Folder, color: '#1a7f37' },
  'remote-file-editor': { Icon: FileCode, color: '#0969da' },
  'server-monitor': { Icon: Activity, color: '#0284c7' },
  advisor: { Icon: ShieldCheck, color: '#10b981' },
  'view-designer': { Icon: Columns3, color: '#0969da' },
  'routine-designer': { Icon: Code2, color: '#d97706' },
  erd: { Icon: Workflow, color: '#8b5cf6' },
  scratchpad: { Icon: NotebookPen, color: '#f59e0b' },
  'api-client': { Icon: Globe, color: '#ea580c' },
  'mongo-collection': { Icon: Leaf, color: '#10b981' },
  'redis-manager': { Icon: Server, color: '#dc2626' },
  'code-editor': { Icon: Code2, color: '#0969da' },
};

export function TabIcon({ kind }: { kind: TabKind }) {
  if (kind === 'objects') return <LayoutGrid size={14} color="#0969da" />;
  if (kind === 'table-data' || kind === 'table-designer')
    return <Database size={14} color="#0969da" fill="#0969da33" />;
  if (kind === 'query') {
    return (
      <span className="relative inline-flex">
        <FileText size={14} color="#656d76" fill="#ffffff" />
        <Database size={8} color="#0969da" className="absolute -bottom-0.5 -right-1" />
      </span>
    );
  }
  const entry = LINE_ICONS[kind];
  if (!entry) return <Table2 size={14} />;
  return <entry.Icon size={14} color={entry.color} />;
}

interface MenuState {
  x: number;
  y: number;
  tab: WorkspaceTab;
}

/** The menu stays ≥190 px from the right edge and ≥200 px from the bottom edge of the window. */
export function placeMenu(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.max(0, Math.min(x, width - 190)), top: Math.max(0, Math.min(y, height - 200)) };
}

export function TabBar(props: TabBarProps) {
  const [menu, setMenu] = useState<MenuState | null>(null);
  const menuRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    if (!menu) return;
    const onDown = (e: MouseEvent) => {
      if (menuRef.current && e.target instanceof Node && menuRef.current.contains(e.target)) return;
      setMenu(null);
    };
    window.addEventListener('mousedown', onDown);
    const stop = listenWindowEvent('close-context-menus', () => setMenu(null));
    return () => {
      window.removeEventListener('mousedown', onDown);
      stop();
    };
  }, [menu]);

  const openMenu = (e: ReactMouseEvent, tab: WorkspaceTab) => {
    e.preventDefault();
    emitWindowEvent('close-context-menus');
    const { left, top } = placeMenu(e.clientX, e.clientY, window.innerWidth, window.innerHeight);
    setMenu({ x: left, y: top, tab });
  };

  const run = (fn: () => void) => () => {
    setMenu(null);
    fn();
  };

  const popOut = async (tab: WorkspaceTab) => {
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
  };

  const copyTitle = async (tab: WorkspaceTab) => {
    try {
      await navigator.clipboard.writeText(tab.title);
    } catch (err) {
      showToast(`Failed to copy tab title: ${err instanceof Error ? err.message : String(err)}`, 'error');
      return;
    }
    showToast(`Tab title copied: "${tab.title}"`, 'success');
  };

  const menuTab = menu?.tab;
  const isObjects = menuTab?.id === OBJECTS_TAB_ID;
  const itemClass =
    'block w-full px-3 py-1.5 text-left text-[12px] text-[var(--text-main)] hover:bg-[#0969da] hover:text-white';

  return (
    <div className="shell-tabs-container flex h-[34px] shrink-0 items-end justify-between" data-testid="tab-bar">
      <div className="shell-tabs-scroll flex min-w-0 flex-1 items-end gap-0.5 overflow-x-auto pl-1.5">
        {props.tabs.map((tab) => {
          const active = tab.id === props.activeTabId;
          return (
            <div
              key={tab.id}
              role="tab"
              aria-selected={active}
              data-tab-id={tab.id}
              className={`shell-tab-item${active ? ' active' : ''} flex h-[29px] shrink-0 cursor-default items-center gap-1.5 rounded-t-md px-2.5 text-[12px]`}
              onClick={() => props.onSelectTab(tab.id)}
              onContextMenu={(e) => openMenu(e, tab)}
              title={tab.title}
            >
              <TabIcon kind={tab.type} />
              <span className="max-w-[160px] truncate">{tab.title}</span>
              {tab.id !== OBJECTS_TAB_ID && (
                <button
                  type="button"
                  title="Close Tab (⌘W)"
                  aria-label={`Close ${tab.title}`}
                  className="ml-0.5 rounded p-0.5 opacity-70 hover:bg-[var(--bg-hover)] hover:opacity-100"
                  onClick={(e) => {
                    e.stopPropagation();
                    props.onCloseTab(tab.id);
                  }}
                >
                  <X size={12} />
                </button>
              )}
            </div>
          );
        })}
        <button
          type="button"
          title="New Query (⌘T)"
          aria-label="New Query"
          className="mb-[3px] ml-1 flex h-[24px] w-[24px] shrink-0 items-center justify-center rounded text-[var(--text-muted)] hover:bg-[var(--bg-hover)]"
          onClick={() => props.onNewQueryTab()}
        >
          <Plus size={14} />
        </button>
        {props.onOpenScratchpad && (
          <button
            type="button"
            title="Open Persistent Scratchpad (Auto-saved query draft)"
            className="mb-[3px] ml-1 flex h-[24px] shrink-0 items-center gap-1 rounded px-2 text-[11px] text-[var(--text-muted)] hover:bg-[var(--bg-hover)]"
            onClick={() => props.onOpenScratchpad?.()}
          >
            <Zap size={12} color="#f59e0b" />
            Scratchpad
          </button>
        )}
      </div>
      <button
        type="button"
        title="Toggle DDL Inspector"
        aria-pressed={props.inspectorOpen}
        className="mx-2 mb-[3px] flex h-[24px] w-[26px] items-center justify-center rounded"
        style={{
          background: props.inspectorOpen ? 'var(--blue-bg)' : 'transparent',
          color: props.inspectorOpen ? 'var(--blue)' : 'var(--text-muted)',
        }}
        onClick={() => props.onToggleInspector()}
      >
        <PanelRight size={15} />
      </button>

      {menu && menuTab && (
        <div
          ref={menuRef}
          role="menu"
          className="fixed z-[200] min-w-[180px] overflow-hidden rounded-md border border-[var(--border)] bg-[var(--bg-window)] py-1 shadow-lg"
          style={{ left: menu.x, top: menu.y }}
        >
          {!isObjects && (
            <button
              type="button"
              role="menuitem"
              className={itemClass}
              onClick={run(() => props.onCloseTab(menuTab.id))}
            >
              Close Tab
            </button>
          )}
          {props.onCloseOthers && (
            <button
              type="button"
              role="menuitem"
              className={itemClass}
              onClick={run(() => props.onCloseOthers?.(menuTab.id))}
            >
              Close Other Tabs
            </button>
          )}
          {props.onCloseToRight && (
            <button
              type="button"
              role="menuitem"
              className={itemClass}
              onClick={run(() => props.onCloseToRight?.(menuTab.id))}
            >
              Close Tabs to the Right
            </button>
          )}
          <div className="my-1 h-px bg-[var(--border)]" role="separator" />
          {!isObjects && props.onDuplicateTab && (
            <button
              type="button"
              role="menuitem"
              className={itemClass}
              onClick={run(() => props.onDuplicateTab?.(menuTab))}
            >
              Duplicate Tab
            </button>
          )}
          {!isObjects && isHostRuntime() && (
            <button type="button" role="menuitem" className={itemClass} onClick={run(() => void popOut(menuTab))}>
              Pop Out to New Window
            </button>
          )}
          <button type="button" role="menuitem" className={itemClass} onClick={run(() => void copyTitle(menuTab))}>
            Copy Tab Title
          </button>
        </div>
      )}
    </div>
  );
}
