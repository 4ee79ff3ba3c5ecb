// The ribbon toolbar with the Diff/Sync and Tools drop-downs (at most one open at a time). A drop-down is
// a menu for the keyboard too: ArrowDown on its button opens it, the arrows and Home/End move, Enter
// chooses, Escape closes it with the focus back on its button.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Cable, ChevronDown, Code2, Download, FilePlus2, GitCompare, Globe, Table, Upload, Wrench } from 'lucide-react';
import { useMenuKeys } from '../deps';

export interface ToolbarActions {
  onOpenConnectionModal?: () => void;
  onNewQuery?: () => void;
  onNewTable?: () => void;
  onOpenDataTransfer?: (mode: 'export' | 'import') => void;
  onOpenSchemaDiff?: () => void;
  onOpenDataDiff?: () => void;
  onOpenServerMonitor?: () => void;
  onOpenAdvisor?: () => void;
  onOpenScheduledBackup?: () => void;
  onOpenAuditLog?: () => void;
  onOpenBackupModal?: () => void;
  onOpenApiClient?: () => void;
  onOpenCodeStudio?: () => void;
  onOpenMigrate?: () => void;
}

export type DropDown = 'diff' | 'tools' | null;

export function headerPalette(isDark: boolean) {
  return isDark
    ? { bg: '#1e1e20', border: '#333338', surface: '#252528', hover: '#2e2e34', label: '#c9d1d9', muted: '#8b949e' }
    : { bg: '#f6f8fa', border: '#d0d7de', surface: '#ffffff', hover: '#e1e4e8', label: '#33373d', muted: '#656d76' };
}

function RibbonButton(props: {
  label: string;
  tooltip: string;
  icon: ReactNode;
  onClick: () => void;
  isDark: boolean;
  pressed?: boolean;
  caret?: boolean;
  buttonRef?: React.Ref<HTMLButtonElement>;
  onKeyDown?: (e: KeyboardEvent<HTMLButtonElement>) => void;
}) {
  const pal = headerPalette(props.isDark);
  const [hover, setHover] = useState(false);
  return (
    <button
      ref={props.buttonRef}
      type="button"
      title={props.tooltip}
      aria-label={props.label}
      aria-expanded={props.caret ? !!props.pressed : undefined}
      aria-haspopup={props.caret ? 'menu' : undefined}
      className="flex h-[52px] min-w-[56px] flex-col items-center justify-center gap-1 rounded-md px-1.5"
      style={{ background: hover || props.pressed ? pal.hover : 'transparent', color: pal.label }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={props.onClick}
      onKeyDown={props.onKeyDown}
    >
      {props.icon}
      <span className="flex items-center gap-0.5 text-[11px] leading-none">
        {props.label}
        {props.caret && <ChevronDown size={10} />}
      </span>
    </button>
  );
}

function Divider({ isDark }: { isDark: boolean }) {
  return <span className="mx-1 h-[36px] w-px" style={{ background: headerPalette(isDark).border }} />;
}

interface MenuEntry {
  title: string;
  subtitle: string;
  run?: () => void;
  separator?: false;
}

type MenuItem = MenuEntry | { separator: true };

function DropMenu({
  items,
  width,
  isDark,
  onChoose,
  onClose,
  menuRef,
  label,
  startAt,
}: {
  items: MenuItem[];
  width: number;
  isDark: boolean;
  onChoose: (run: () => void) => void;
  onClose: () => void;
  menuRef: React.RefObject<HTMLDivElement | null>;
  label: string;
  startAt: 'first' | 'last';
}) {
  const pal = headerPalette(isDark);
  const onKeyDown = useMenuKeys(menuRef, onClose, startAt);
  return (
    <div
      ref={menuRef}
      role="menu"
      aria-label={label}
      onKeyDown={onKeyDown}
      className="absolute left-0 top-[56px] z-[150] overflow-y-auto rounded-lg border py-1 shadow-xl"
      style={{ width, maxHeight: 440, background: pal.surface, borderColor: pal.border }}
    >
      {items.map((item, i) =>
        item.separator ? (
          <div key={`sep-${i}`} className="my-1 h-px" style={{ background: pal.border }} />
        ) : item.run ? (
          <button
            key={item.title}
            type="button"
            role="menuitem"
            tabIndex={-1}
            className="block w-full px-3 py-1.5 text-left hover:bg-[var(--bg-hover)]"
            onClick={() => onChoose(item.run!)}
          >
            <div className="text-[12px] font-semibold" style={{ color: pal.label }}>
              {item.title}
            </div>
            <div className="text-[11px]" style={{ color: pal.muted }}>
              {item.subtitle}
            </div>
          </button>
        ) : null,
      )}
    </div>
  );
}

export function MainToolbar(props: ToolbarActions & { isDark: boolean }) {
  const { isDark } = props;
  const [open, setOpen] = useState<DropDown>(null);
  const [startAt, setStartAt] = useState<'first' | 'last'>('first');
  const diffBtn = useRef<HTMLButtonElement>(null);
  const toolsBtn = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node | null;
      const button = open === 'diff' ? diffBtn.current : toolsBtn.current;
      if (target && (menuRef.current?.contains(target) || button?.contains(target))) return;
      setOpen(null);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const choose = (run: () => void) => {
    // A dialog opened from the menu gives the focus back to the menu's button when it closes.
    (open === 'diff' ? diffBtn : toolsBtn).current?.focus();
    setOpen(null);
    run();
  };
  const close = () => setOpen(null);
  const toggle = (which: Exclude<DropDown, null>) => {
    setStartAt('first');
    setOpen((o) => (o === which ? null : which));
  };
  /** ArrowDown on a drop-down's button opens its menu at the first item, ArrowUp at the last. */
  const opensOn = (which: Exclude<DropDown, null>) => (e: KeyboardEvent<HTMLButtonElement>) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    setStartAt(e.key === 'ArrowDown' ? 'first' : 'last');
    setOpen(which);
  };
  const iconColor = isDark ? '#c9d1d9' : '#33373d';
  const showDiff = !!(props.onOpenSchemaDiff || props.onOpenDataDiff);

  const diffItems: MenuItem[] = [
    { title: 'Schema Diff & Sync', subtitle: 'Compare structures, indexes & DDL', run: props.onOpenSchemaDiff },
    { title: 'Table Data Diff', subtitle: 'Row-by-row data comparison & Sync SQL', run: props.onOpenDataDiff },
  ];
  const toolItems: MenuItem[] = [
    { title: 'Server Monitor', subtitle: 'Live threads, queries & metrics', run: props.onOpenServerMonitor },
    { title: 'Health Advisor', subtitle: 'Health checks & index diagnosis', run: props.onOpenAdvisor },
    { separator: true },
    {
      title: 'Scheduled Backup (Cron)',
      subtitle: 'Automated periodic database dumps',
      run: props.onOpenScheduledBackup,
    },
    { title: 'Action Audit Log', subtitle: 'Audit trail & rotating session history', run: props.onOpenAuditLog },
    {
      title: 'Backup Connections (.json)',
      subtitle: 'Export & restore saved connection profiles',
      run: props.onOpenBackupModal,
    },
    { separator: true },
    { title: 'REST API Client', subtitle: 'In-app HTTP & webhook workbench', run: props.onOpenApiClient },
    { title: 'Code Studio', subtitle: 'Multi-language scratchpad & formatter', run: props.onOpenCodeStudio },
    {
      title: 'Migrate Navicat (.ncx)',
      subtitle: 'Import profiles from Navicat XML',
      run: props.onOpenMigrate ?? (() => {}),
    },
  ];
  const call = (fn?: () => void) => () => fn?.();

  return (
    <nav className="flex items-center gap-0.5" aria-label="Toolbar">
      <RibbonButton
        isDark={isDark}
        label="Connection"
        tooltip="New Connection"
        icon={<Cable size={18} color={iconColor} />}
        onClick={call(props.onOpenConnectionModal)}
      />
      <RibbonButton
        isDark={isDark}
        label="New Query"
        tooltip="New Query (⌘T)"
        icon={<FilePlus2 size={18} color="#0969da" />}
        onClick={call(props.onNewQuery)}
      />
      <RibbonButton
        isDark={isDark}
        label="Table"
        tooltip="New Table"
        icon={<Table size={18} color={iconColor} />}
        onClick={call(props.onNewTable)}
      />
      <Divider isDark={isDark} />
      <RibbonButton
        isDark={isDark}
        label="Import"
        tooltip="Import Data (Excel, CSV, JSON)"
        icon={<Download size={18} color="#1a7f37" />}
        onClick={() => props.onOpenDataTransfer?.('import')}
      />
      <RibbonButton
        isDark={isDark}
        label="Export"
        tooltip="Export Data (Excel, CSV, JSON)"
        icon={<Upload size={18} color="#d97706" />}
        onClick={() => props.onOpenDataTransfer?.('export')}
      />
      <Divider isDark={isDark} />
      {showDiff && (
        <div className="relative">
          <RibbonButton
            isDark={isDark}
            buttonRef={diffBtn}
            label="Diff/Sync"
            tooltip="Database Schema & Data Synchronization"
            icon={<GitCompare size={18} color="#8b5cf6" />}
            caret
            pressed={open === 'diff'}
            onClick={() => toggle('diff')}
            onKeyDown={opensOn('diff')}
          />
          {open === 'diff' && (
            <DropMenu
              menuRef={menuRef}
              label="Diff/Sync"
              items={diffItems}
              width={270}
              isDark={isDark}
              onChoose={choose}
              onClose={close}
              startAt={startAt}
            />
          )}
        </div>
      )}
      <div className="relative">
        <RibbonButton
          isDark={isDark}
          buttonRef={toolsBtn}
          label="Tools"
          tooltip="Advanced Database Tools & Utilities"
          icon={<Wrench size={18} color={iconColor} />}
          caret
          pressed={open === 'tools'}
          onClick={() => toggle('tools')}
          onKeyDown={opensOn('tools')}
        />
        {open === 'tools' && (
          <DropMenu
            menuRef={menuRef}
            label="Tools"
            items={toolItems}
            width={290}
            isDark={isDark}
            onChoose={choose}
            onClose={close}
            startAt={startAt}
          />
        )}
      </div>
      <Divider isDark={isDark} />
      {props.onOpenCodeStudio && (
        <RibbonButton
          isDark={isDark}
          label="Code Studio"
          tooltip="Code Studio & Script Evaluator (SQL, Python, JS, PHP)"
          icon={<Code2 size={18} color="#0969da" />}
          onClick={call(props.onOpenCodeStudio)}
        />
      )}
      {props.onOpenApiClient && (
        <RibbonButton
          isDark={isDark}
          label="REST API"
          tooltip="REST API Client & Request Tester"
          icon={<Globe size={18} color="#ea580c" />}
          onClick={call(props.onOpenApiClient)}
        />
      )}
    </nav>
  );
}
