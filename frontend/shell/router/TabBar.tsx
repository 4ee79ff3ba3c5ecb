// The strip of workspace tabs with the new-query, scratchpad and inspector buttons and a context menu per tab.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from 'react';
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
import { emitWindowEvent, useHeldWork, type HeldWork } from '../deps';
import { OBJECTS_TAB_ID, type TabKind, type WorkspaceTab } from '../tabs/tabModel';
import { placeMenu, tabElementId, TabMenu, type MenuState } from './TabMenu';

export { placeMenu, tabElementId } from './TabMenu';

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

/** Whether a scroll box hides content to its left and to its right. */
export function overflowSides(el: { scrollLeft: number; scrollWidth: number; clientWidth: number }) {
  return { left: el.scrollLeft > 1, right: el.scrollLeft + el.clientWidth < el.scrollWidth - 1 };
}

/** A tab's mark for what it holds: an open transaction, or unsaved edits. */
function HeldMark({ work }: { work?: HeldWork }) {
  if (!work) return null;
  const label =
    work.kind === 'transaction' ? 'Transaction open: commit or roll back' : `${work.count} unsaved change(s)`;
  return (
    <span
      role="img"
      aria-label={label}
      title={label}
      data-testid="tab-held-mark"
      className="h-2 w-2 shrink-0 rounded-full"
      style={{ background: work.kind === 'transaction' ? '#d97706' : '#0969da' }}
    />
  );
}

/**
 * Keeps the active tab in view and tells which edges of the strip hide more tabs. When `focusActive` was
 * set (a key on the strip) or the closed tab took the focus with it, the focus goes to the active tab.
 */
function useStripView(
  strip: RefObject<HTMLDivElement | null>,
  activeTabId: string,
  tabCount: number,
  focusActive: RefObject<boolean>,
) {
  const [more, setMore] = useState({ left: false, right: false });
  const shownCount = useRef(tabCount);

  useLayoutEffect(() => {
    const box = strip.current;
    if (!box) return;
    const el = box.querySelector<HTMLElement>(`[data-tab-id="${CSS.escape(activeTabId)}"]`);
    el?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    setMore(overflowSides(box));
    // A key on the strip asked for it; or the closed tab held the focus (Ctrl+W in its editor) and took it
    // away with its panel: the focus goes to the tab now shown rather than to the page.
    const closed = tabCount < shownCount.current;
    shownCount.current = tabCount;
    const lost = closed && (!document.activeElement || document.activeElement === document.body);
    if (focusActive.current || lost) {
      focusActive.current = false;
      el?.focus({ preventScroll: true });
    }
  }, [strip, focusActive, activeTabId, tabCount]);

  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const update = () => setMore(overflowSides(el));
    el.addEventListener('scroll', update, { passive: true });
    const ro = typeof ResizeObserver === 'function' ? new ResizeObserver(update) : null;
    ro?.observe(el);
    return () => {
      el.removeEventListener('scroll', update);
      ro?.disconnect();
    };
  }, [strip]);

  return more;
}

/** A new query tab (Mod+T, "+", the palette) puts the focus in its editor once the editor is there. */
function useFocusNewQueryEditor(tabs: WorkspaceTab[], activeTabId: string) {
  const knownIds = useRef<Set<string> | null>(null);
  useEffect(() => {
    const seen = knownIds.current;
    knownIds.current = new Set(tabs.map((t) => t.id));
    if (!seen) return;
    const fresh = tabs.find((t) => t.id === activeTabId && !seen.has(t.id));
    if (!fresh || fresh.type !== 'query') return;
    let frame = 0;
    let tries = 0;
    const seek = () => {
      const editor = document.querySelector<HTMLElement>(
        `[data-tab-panel="${CSS.escape(fresh.id)}"] .cm-content[contenteditable="true"]`,
      );
      if (editor) editor.focus();
      else if (++tries < 240) frame = requestAnimationFrame(seek);
    };
    frame = requestAnimationFrame(seek);
    return () => cancelAnimationFrame(frame);
  }, [tabs, activeTabId]);
}

function TabItem({
  tab,
  active,
  held,
  onSelect,
  onClose,
  onMenu,
}: {
  tab: WorkspaceTab;
  active: boolean;
  held?: HeldWork;
  onSelect: (id: string) => void;
  onClose: (id: string) => void;
  onMenu: (e: ReactMouseEvent, tab: WorkspaceTab) => void;
}) {
  return (
    <div
      id={tabElementId(tab.id)}
      role="tab"
      aria-selected={active}
      aria-controls={`workspace-panel-${tab.id}`}
      tabIndex={active ? 0 : -1}
      data-tab-id={tab.id}
      className={`shell-tab-item${active ? ' active' : ''} flex h-[29px] shrink-0 cursor-default items-center gap-1.5 rounded-t-md px-2.5 text-[12px]`}
      onClick={() => onSelect(tab.id)}
      onContextMenu={(e) => onMenu(e, tab)}
      title={tab.title}
    >
      <TabIcon kind={tab.type} />
      <span className="max-w-[160px] truncate">{tab.title}</span>
      <HeldMark work={held} />
      {tab.id !== OBJECTS_TAB_ID && (
        // Not a tab stop of its own (a tab holds no controls): the keyboard closes with Delete or ⌘W.
        <span
          aria-hidden="true"
          title="Close Tab (⌘W)"
          aria-label={`Close ${tab.title}`}
          className="ml-0.5 cursor-pointer rounded p-0.5 opacity-70 hover:bg-[var(--bg-hover)] hover:opacity-100"
          onClick={(e) => {
            e.stopPropagation();
            onClose(tab.id);
          }}
        >
          <X size={12} />
        </span>
      )}
    </div>
  );
}

export function TabBar(props: TabBarProps) {
  const held = useHeldWork();
  const [menu, setMenu] = useState<MenuState | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const stripRef = useRef<HTMLDivElement | null>(null);
  // Set when a key on the strip closes or switches tabs: the focus then follows the active tab.
  const focusActive = useRef(false);
  const { activeTabId, tabs } = props;
  const more = useStripView(stripRef, activeTabId, tabs.length, focusActive);
  useFocusNewQueryEditor(tabs, activeTabId);

  const onStripKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const tabEl = (e.target as HTMLElement).closest<HTMLElement>('[role="tab"]');
    if (!tabEl) return;
    const id = tabEl.dataset.tabId ?? '';
    const at = tabs.findIndex((t) => t.id === id);
    const go = (i: number) => {
      const next = tabs[(i + tabs.length) % tabs.length];
      if (!next) return;
      focusActive.current = true;
      if (next.id === activeTabId) document.getElementById(tabElementId(next.id))?.focus();
      else props.onSelectTab(next.id);
    };
    const mod = e.ctrlKey || e.metaKey;
    if (e.key === 'ArrowRight' && !mod) go(at + 1);
    else if (e.key === 'ArrowLeft' && !mod) go(at - 1);
    else if (e.key === 'Home') go(0);
    else if (e.key === 'End') go(tabs.length - 1);
    else if (e.key === 'Delete' && id !== OBJECTS_TAB_ID) {
      focusActive.current = true;
      props.onCloseTab(id);
    } else if ((e.key === 'w' || e.key === 'W') && mod) {
      // The shell's shortcut closes the active tab; the focus then moves to the next active one.
      focusActive.current = true;
      return;
    } else if ((e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) && at >= 0) {
      const r = tabEl.getBoundingClientRect();
      const { left, top } = placeMenu(r.left, r.bottom, window.innerWidth, window.innerHeight);
      emitWindowEvent('close-context-menus');
      setMenu({ x: left, y: top, tab: tabs[at] });
    } else return;
    e.preventDefault();
    e.stopPropagation();
  };

  const openMenu = (e: ReactMouseEvent, tab: WorkspaceTab) => {
    e.preventDefault();
    emitWindowEvent('close-context-menus');
    const { left, top } = placeMenu(e.clientX, e.clientY, window.innerWidth, window.innerHeight);
    setMenu({ x: left, y: top, tab });
  };

  return (
    <div className="shell-tabs-container flex h-[34px] shrink-0 items-end justify-between" data-testid="tab-bar">
      <div
        ref={stripRef}
        className="shell-tabs-scroll flex min-w-0 flex-1 items-end gap-0.5 overflow-x-auto pl-1.5"
        data-more-left={more.left || undefined}
        data-more-right={more.right || undefined}
      >
        <div
          role="tablist"
          aria-label="Workspace tabs"
          className="flex shrink-0 items-end gap-0.5"
          onKeyDown={onStripKey}
        >
          {props.tabs.map((tab) => (
            <TabItem
              key={tab.id}
              tab={tab}
              active={tab.id === props.activeTabId}
              held={held.get(tab.id)}
              onSelect={props.onSelectTab}
              onClose={props.onCloseTab}
              onMenu={openMenu}
            />
          ))}
        </div>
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
            aria-label="Open Persistent Scratchpad"
            className="mb-[3px] ml-1 flex h-[24px] shrink-0 items-center gap-1 rounded px-2 text-[11px] text-[var(--text-muted)] hover:bg-[var(--bg-hover)] hover:text-[var(--text-main)]"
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
        aria-label="Toggle DDL Inspector"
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

      {menu && <TabMenu menu={menu} onClose={closeMenu} actions={props} />}
    </div>
  );
}
