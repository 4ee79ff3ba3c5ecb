import { Check, Copy, History, Loader2, Play, Save, Stethoscope, WrapText } from 'lucide-react';
import { useState } from 'react';
import { CODE_LANGUAGES, languageLabel, type CodeLanguage } from '../languages';
import type { IndentStyle } from '../types';

export interface CodeStudioToolbarProps {
  language: CodeLanguage;
  selectedLanguageId: string;
  isDark: boolean;
  isRunning: boolean;
  snapshotCount: number;
  issueCount: number;
  hasErrors: boolean;
  drawerOpen: boolean;
  copied: boolean;
  onLanguageChange: (id: string) => void;
  onRun: () => void;
  onIndent: (style: IndentStyle) => void;
  onSave: () => void;
  onHistory: () => void;
  onCopy: () => void;
  onToggleDrawer: () => void;
}

const INDENT_CHOICES: [IndentStyle, string][] = [
  ['tabs', 'Tabs (Recommended)'],
  ['2spaces', '2 Spaces'],
  ['4spaces', '4 Spaces'],
];

export function CodeStudioToolbar(p: CodeStudioToolbarProps) {
  const [indentOpen, setIndentOpen] = useState(false);
  const isJson = p.selectedLanguageId === 'json';
  const border = p.isDark ? '#2d2d30' : '#d0d7de';
  const buttonClass =
    'flex items-center gap-1 rounded px-2 py-1 text-[12px] font-medium hover:bg-[var(--bg-hover)] disabled:opacity-60';
  return (
    <div
      className="flex shrink-0 items-center justify-between gap-2 px-3 py-1.5"
      style={{
        borderBottom: `1px solid ${border}`,
        background: p.isDark ? '#252526' : '#ffffff',
        color: p.isDark ? '#d4d4d4' : '#1f2328',
      }}
      data-testid="code-studio-toolbar"
    >
      <div className="flex items-center gap-2">
        <span className="inline-block h-2.5 w-2.5 rounded-full" style={{ background: p.language.iconColor }} />
        <select
          aria-label="Language"
          className="rounded border px-1 py-0.5 text-[12px]"
          style={{ background: p.isDark ? '#1e1e20' : '#fff', borderColor: border, color: 'inherit' }}
          value={p.selectedLanguageId}
          onChange={(e) => p.onLanguageChange(e.target.value)}
        >
          {CODE_LANGUAGES.map((l) => (
            <option key={l.id} value={l.id}>
              {languageLabel(l)}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="flex items-center gap-1 rounded bg-[#15803d] px-2.5 py-1 text-[12px] font-semibold text-white disabled:opacity-60"
          title={isJson ? 'Validate & Inspect JSON' : 'Run Code in Sandbox'}
          disabled={p.isRunning}
          onClick={p.onRun}
        >
          {p.isRunning ? <Loader2 size={13} className="animate-spin" /> : <Play size={13} />}
          {isJson ? 'Validate' : 'Run'}
        </button>
        <div className="relative">
          <button
            type="button"
            className={buttonClass}
            title="Auto-format and re-indent code"
            onClick={() => setIndentOpen((o) => !o)}
          >
            <WrapText size={13} /> Indent
          </button>
          {indentOpen ? (
            <div
              role="menu"
              className="absolute left-0 top-full z-20 mt-1 min-w-[160px] rounded border py-1 shadow-lg"
              style={{ background: p.isDark ? '#252526' : '#fff', borderColor: border }}
            >
              {INDENT_CHOICES.map(([style, label]) => (
                <button
                  key={style}
                  type="button"
                  role="menuitem"
                  className="block w-full px-3 py-1 text-left text-[12px] hover:bg-[var(--bg-hover)]"
                  onClick={() => {
                    setIndentOpen(false);
                    p.onIndent(style);
                  }}
                >
                  {label}
                </button>
              ))}
            </div>
          ) : null}
        </div>
        <button type="button" className={buttonClass} title="Save File to Computer" onClick={p.onSave}>
          <Save size={13} /> Save...
        </button>
      </div>
      <div className="flex items-center gap-2">
        <button
          type="button"
          className={buttonClass}
          title="Browse automatic revision history and recover lost files"
          onClick={p.onHistory}
        >
          <History size={13} /> History
          {p.snapshotCount > 0 ? (
            <span
              className="rounded-full bg-[#0969da] px-1.5 text-[10px] font-bold text-white"
              data-testid="history-badge"
            >
              {p.snapshotCount}
            </span>
          ) : null}
        </button>
        <button type="button" className={buttonClass} title="Copy full code to clipboard" onClick={p.onCopy}>
          {p.copied ? <Check size={13} color="#16a34a" /> : <Copy size={13} />}
          {p.copied ? 'Copied' : 'Copy'}
        </button>
        <button
          type="button"
          className={buttonClass}
          style={p.drawerOpen ? { background: p.isDark ? '#37373d' : '#ddf4ff' } : undefined}
          title="Toggle Diagnostics & Output Drawer"
          aria-pressed={p.drawerOpen}
          onClick={p.onToggleDrawer}
        >
          <Stethoscope size={13} /> Diagnostics
          {p.issueCount > 0 ? (
            <span
              className="rounded-full px-1.5 text-[10px] font-bold text-white"
              style={{ background: p.hasErrors ? '#ef4444' : '#f59e0b' }}
              data-testid="issues-badge"
            >
              {p.issueCount}
            </span>
          ) : null}
        </button>
      </div>
    </div>
  );
}
