// One text file of an SSH host in a code editor; the whole text is written back on Save.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import CodeMirror from '@uiw/react-codemirror';
import { sql, StandardSQL } from '@codemirror/lang-sql';
import { oneDark } from '@codemirror/theme-one-dark';
import { AlertTriangle, FileText, Loader2, RefreshCw, Save } from 'lucide-react';
import { backendApi, type ConnectionProfile, editorName, keyShortcuts, readableHighlight, showToast } from './deps';
import { fromEditorText, lineBreakOf, remoteFileName, toEditorText } from './sftpModel';

export interface RemoteFileEditorProps {
  connection: ConnectionProfile;
  filePath: string;
  theme?: string;
}

export function RemoteFileEditor({ connection, filePath, theme = 'dark' }: RemoteFileEditorProps) {
  const [text, setText] = useState('');
  const [savedText, setSavedText] = useState('');
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const rootRef = useRef<HTMLDivElement | null>(null);
  const savingRef = useRef(false);
  // The file's own line break: the editor works with "\n" and the file gets its breaks back on save.
  const lineBreakRef = useRef('\n');
  const dirty = text !== savedText;
  const fileName = remoteFileName(filePath);
  const connectionId = connection?.id;

  const loadRemoteFile = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      const reply = await backendApi.sftpRead(connectionId ?? '', filePath);
      if (reply.success) {
        const content = reply.content ?? '';
        lineBreakRef.current = lineBreakOf(content);
        setText(toEditorText(content));
        setSavedText(toEditorText(content));
      } else {
        setError(reply.error || 'Failed to read remote file');
      }
    } catch (err) {
      setError((err as Error)?.message || 'Error reading remote file');
    } finally {
      setLoading(false);
    }
  }, [connectionId, filePath]);

  useEffect(() => {
    void loadRemoteFile();
  }, [loadRemoteFile]);

  const textRef = useRef(text);
  textRef.current = text;
  const saveRemoteFile = useCallback(async () => {
    if (!connectionId || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    const sent = textRef.current;
    try {
      const reply = await backendApi.sftpWrite(connectionId, filePath, fromEditorText(sent, lineBreakRef.current));
      if (reply.success) {
        setSavedText(sent);
        showToast(`Saved ${fileName} to remote server`, 'success');
      } else {
        showToast(reply.error || 'Failed to save file', 'error');
      }
    } catch (err) {
      showToast((err as Error)?.message || 'Failed to save file', 'error');
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  }, [connectionId, filePath, fileName]);

  // Cmd+S / Ctrl+S saves only in the editor whose tab is shown (a hidden tab's panel has no layout box).
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 's' || !(e.metaKey || e.ctrlKey)) return;
      const root = rootRef.current;
      if (!root || root.closest('[hidden]')) return;
      e.preventDefault();
      if (dirty) void saveRemoteFile();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [dirty, saveRemoteFile]);

  // The editing surface is named by the file it holds.
  const extensions = useMemo(
    () => [
      editorName(fileName),
      readableHighlight,
      ...(fileName.endsWith('.sql') ? [sql({ dialect: StandardSQL })] : []),
    ],
    [fileName],
  );
  const btn = 'flex items-center gap-1 rounded px-2 py-1 text-[11px] disabled:opacity-50';

  let body;
  if (loading) {
    body = (
      <div className="flex h-full items-center justify-center gap-2 text-[12px] text-[var(--text-muted)]">
        <Loader2 size={16} className="animate-spin" /> Loading remote file content...
      </div>
    );
  } else if (error) {
    body = (
      <div
        className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center"
        data-testid="remote-editor-error"
      >
        <AlertTriangle size={26} color="#cf222e" />
        <div className="text-[13px] font-semibold">Failed to Open File</div>
        <div className="max-w-[560px] rounded bg-[rgba(207,34,46,0.1)] px-3 py-2 text-[12px] text-[#cf222e]">
          {error}
        </div>
      </div>
    );
  } else {
    body = (
      <CodeMirror
        value={text}
        height="100%"
        className="h-full"
        style={{ fontSize: '12.5px' }}
        theme={theme === 'dark' ? oneDark : 'light'}
        extensions={extensions}
        onChange={setText}
      />
    );
  }

  return (
    <div
      ref={rootRef}
      className="flex h-full min-h-0 flex-col bg-[var(--bg-window)] text-[var(--text-main)]"
      data-testid="remote-file-editor"
    >
      <div className="flex h-[38px] shrink-0 items-center gap-2 border-b border-[var(--border)] bg-[var(--bg-toolbar)] px-3 text-[12px]">
        <FileText size={14} color="#0969da" />
        <span className="font-semibold">{fileName}</span>
        <span className="truncate font-mono text-[11px] text-[var(--text-muted)]">({filePath})</span>
        {dirty && (
          <span className="rounded bg-[#9a6700] px-2 py-[1px] text-[10px] font-semibold text-white">
            Unsaved changes
          </span>
        )}
        <div className="ml-auto flex items-center gap-1">
          <button
            className={`${btn} hover:bg-[var(--bg-hover)]`}
            title="Reload from server"
            disabled={loading}
            onClick={() => void loadRemoteFile()}
          >
            <RefreshCw size={12} className={loading ? 'animate-spin' : ''} /> Reload
          </button>
          <button
            className={btn}
            title="Save changes to server (⌘S)"
            aria-keyshortcuts={keyShortcuts('⌘S')}
            disabled={saving || !dirty}
            onClick={() => void saveRemoteFile()}
            style={dirty ? { background: '#2da44e', color: '#fff' } : undefined}
          >
            <Save size={12} /> {saving ? 'Saving...' : 'Save'}
            {!saving && <span aria-hidden="true"> (⌘S)</span>}
          </button>
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-hidden">{body}</div>
    </div>
  );
}

export default RemoteFileEditor;
