import { Check, FolderOpen, Plus, RotateCcw, X } from 'lucide-react';
import type { MouseEvent as ReactMouseEvent } from 'react';
import { findLanguage } from '../languages';
import type { CodeFile } from '../codeFiles';

export const UNKNOWN_LANGUAGE_COLOR = '#8c959f';

export interface CodeFileTabsProps {
  files: CodeFile[];
  activeFileId: string;
  recentlyClosedCount: number;
  isDark: boolean;
  onSelect: (id: string) => void;
  onClose: (id: string, event: ReactMouseEvent) => void;
  onAdd: () => void;
  onRestoreClosed: () => void;
  onOpen: () => void;
}

export function CodeFileTabs(p: CodeFileTabsProps) {
  const border = p.isDark ? '#2d2d30' : '#d0d7de';
  return (
    <div
      className="flex shrink-0 items-stretch text-[12px]"
      style={{ height: 36, borderBottom: `1px solid ${border}`, background: p.isDark ? '#1e1e20' : '#f6f8fa' }}
      data-testid="code-file-tabs"
    >
      <div className="flex min-w-0 flex-1 items-stretch overflow-x-auto overflow-y-hidden">
        {p.files.map((f) => {
          const active = f.id === p.activeFileId;
          return (
            // A file's tab holds two buttons side by side: the file itself (selects it) and its close button.
            <div
              key={f.id}
              data-testid="code-file-tab"
              className="flex shrink-0 items-center pr-3"
              style={{
                borderRight: `1px solid ${border}`,
                background: active ? (p.isDark ? '#282c34' : '#ffffff') : 'transparent',
                color: p.isDark ? '#d4d4d4' : '#1f2328',
              }}
            >
              <button
                type="button"
                aria-current={active ? 'true' : undefined}
                className="flex h-full cursor-pointer items-center gap-1.5 pl-3"
                onClick={() => p.onSelect(f.id)}
              >
                <span
                  className="inline-block h-2 w-2 rounded-full"
                  style={{ background: findLanguage(f.language)?.iconColor ?? UNKNOWN_LANGUAGE_COLOR }}
                  data-testid="code-file-dot"
                />
                <span style={{ fontWeight: active ? 700 : 400 }}>{f.name}</span>
                {f.isDirty ? (
                  <span
                    className="inline-block h-1.5 w-1.5 rounded-full bg-[#0969da]"
                    title="Unsaved changes (auto-saved to session)"
                    data-testid="code-file-dirty"
                  />
                ) : null}
              </button>
              <button
                type="button"
                className="ml-1.5 rounded p-0.5 opacity-60 hover:opacity-100"
                title="Close tab (saves to history)"
                aria-label={`Close ${f.name}`}
                onClick={(e) => p.onClose(f.id, e)}
              >
                <X size={12} />
              </button>
            </div>
          );
        })}
        <button
          type="button"
          className="shrink-0 px-2 opacity-70 hover:opacity-100"
          title="New Scratch File"
          aria-label="New Scratch File"
          onClick={p.onAdd}
        >
          <Plus size={14} />
        </button>
        {p.recentlyClosedCount > 0 ? (
          <button
            type="button"
            className="flex shrink-0 items-center gap-1 px-2 text-[11px] opacity-80 hover:opacity-100"
            title={`Reopen closed tab (${p.recentlyClosedCount} available)`}
            onClick={p.onRestoreClosed}
          >
            <RotateCcw size={12} /> {`Restore (${p.recentlyClosedCount})`}
          </button>
        ) : null}
      </div>
      <div className="flex shrink-0 items-center gap-3 px-3">
        <button
          type="button"
          className="flex items-center gap-1 text-[11px] font-semibold"
          title="Open File from Computer"
          onClick={p.onOpen}
        >
          <FolderOpen size={13} /> Open...
        </button>
        <span className="flex items-center gap-1 text-[11px]" style={{ color: p.isDark ? '#9ca3af' : '#656d76' }}>
          <Check size={12} color="#16a34a" /> Auto-saved
        </span>
      </div>
    </div>
  );
}
