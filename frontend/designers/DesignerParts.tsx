// Pieces the view and routine designers share: banners and an SQL editor with completion.
import { useMemo } from 'react';
import CodeMirror from '@uiw/react-codemirror';
import { sql as sqlLanguage } from '@codemirror/lang-sql';
import { autocompletion } from '@codemirror/autocomplete';
import { sqlCompletionSource } from '../query/completion';
import { useCompletionData } from '../query/useCompletionData';
import type { ConnectionProfile } from '../core/types';

export function Banners({ error, notice }: { error: string | null; notice: string | null }) {
  return (
    <>
      {error && <div className="whitespace-pre-wrap bg-red-600/10 px-3 py-1.5 text-[12px] text-red-600" role="alert" data-testid="designer-error">{error}</div>}
      {notice && <div className="bg-green-600/10 px-3 py-1.5 text-[12px] text-green-700" role="status" data-testid="designer-notice">{notice}</div>}
    </>
  );
}

export function DesignerSqlEditor(props: {
  value: string;
  onChange: (text: string) => void;
  connection?: ConnectionProfile;
  database: string;
  theme?: string;
}) {
  const completion = useCompletionData(props.connection, props.database);
  const extensions = useMemo(
    () => [sqlLanguage(), autocompletion({ override: [sqlCompletionSource(() => completion.current)] })],
    [completion],
  );
  return (
    <div className="min-h-0 flex-1 overflow-hidden" data-testid="designer-editor">
      <CodeMirror value={props.value} onChange={props.onChange} height="100%" theme={props.theme === 'dark' ? 'dark' : 'light'}
        extensions={extensions} basicSetup={{ lineNumbers: true, foldGutter: true, autocompletion: false }} />
    </div>
  );
}

/** The copied flag for 1500 ms after a copy. */
export const COPIED_MS = 1500;
