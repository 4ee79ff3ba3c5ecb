// Pieces the view and routine designers share: banners and an SQL editor with completion.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Loader2 } from 'lucide-react';
import {
  editorName,
  readableHighlight,
  writeClipboardText,
  sqlCompletionSource,
  useCompletionData,
  type ConnectionProfile,
} from './deps';
import CodeMirror from '@uiw/react-codemirror';
import { sql as sqlLanguage } from '@codemirror/lang-sql';
import { autocompletion } from '@codemirror/autocomplete';

export function Banners({ error, notice }: { error: string | null; notice: string | null }) {
  return (
    <>
      {error && (
        <div
          className="whitespace-pre-wrap bg-red-600/10 px-3 py-1.5 text-[12px] text-red-600"
          role="alert"
          data-testid="designer-error"
        >
          {error}
        </div>
      )}
      {notice && (
        <div
          className="bg-green-600/10 px-3 py-1.5 text-[12px] text-green-700"
          role="status"
          data-testid="designer-notice"
        >
          {notice}
        </div>
      )}
    </>
  );
}

// A module constant: the editor rebuilds its whole configuration whenever basicSetup arrives as a new object.
const editorSetup = { lineNumbers: true, foldGutter: true, autocompletion: false };

export function DesignerSqlEditor(props: {
  value: string;
  onChange: (text: string) => void;
  connection?: ConnectionProfile;
  database: string;
  theme?: string;
}) {
  const completion = useCompletionData(props.connection, props.database);
  const extensions = useMemo(
    () => [
      sqlLanguage(),
      autocompletion({ override: [sqlCompletionSource(() => completion.current)] }),
      editorName('SQL editor'),
      readableHighlight,
    ],
    [completion],
  );
  return (
    <div className="min-h-0 flex-1 overflow-hidden" data-testid="designer-editor">
      <CodeMirror
        value={props.value}
        onChange={props.onChange}
        height="100%"
        theme={props.theme === 'dark' ? 'dark' : 'light'}
        extensions={extensions}
        basicSetup={editorSetup}
      />
    </div>
  );
}

/** Copies text; the flag is true for 1500 ms afterwards. */
export function useCopied(): [boolean, (text: string) => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const copy = useCallback((text: string) => {
    void writeClipboardText(text).then(() => {
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), 1500);
    });
  }, []);
  return [copied, copy];
}

export function LoadingView({ text }: { text: string }) {
  return (
    <div className="flex h-full items-center justify-center gap-2 text-[12px]">
      <Loader2 size={16} className="animate-spin" />
      {text}
    </div>
  );
}

export const TOOL_BUTTON =
  'flex items-center gap-1 rounded px-2 py-1 text-[12px] hover:bg-[var(--hover-bg)] disabled:opacity-40';

/** Class names of the table designer's grid cells and of the inputs in them. */
export const designerCell = 'border-b border-[var(--border-color)] px-1';
export const designerInput =
  'w-full rounded border border-[var(--border-color)] bg-transparent px-1 py-0.5 text-[12px]';
