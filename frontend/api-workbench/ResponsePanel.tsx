// The REST mode's response panel: the reply's status, time and size, and its body shown pretty, raw or as headers.
import { Clock, Copy, Loader2 } from 'lucide-react';
import { formatSize, headerLines, selectionLabel, statusIsOk, statusLabel } from './runner';
import type { ApiRunner } from './useApiRunner';

export function ResponsePanel({
  runner,
  notify,
  onContextMenu,
}: {
  runner: ApiRunner;
  notify: (m: string, k: 'success' | 'error' | 'info') => void;
  onContextMenu?: (e: React.MouseEvent) => void;
}) {
  const { response, isLoading, activeRespTab, setActiveRespTab, formattedResponseBody, selectedResponseText } = runner;
  const copy = (text: string, message: string) => {
    void navigator.clipboard?.writeText(text).catch(() => undefined);
    notify(message, 'success');
  };
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="api-response-panel">
      <div className="flex h-[38px] items-center gap-2 border-b border-[var(--border)] px-2 text-xs">
        {(['pretty', 'raw', 'headers'] as const).map((t) => (
          <button
            key={t}
            type="button"
            className={`capitalize ${activeRespTab === t ? 'font-semibold text-blue-600' : ''}`}
            onClick={() => setActiveRespTab(t)}
          >
            {t}
          </button>
        ))}
        {response && (
          <>
            <span className="ml-2">Status:</span>
            <span
              data-testid="api-response-status"
              className="rounded px-1 font-semibold text-white"
              style={{ background: statusIsOk(response.status) ? '#10b981' : '#ef4444' }}
            >
              {statusLabel(response)}
            </span>
            <span className="flex items-center gap-1 text-green-700">
              <Clock size={11} />
              {response.timeMs ?? 0} ms
            </span>
            <span>Size: {formatSize(response.sizeBytes)}</span>
          </>
        )}
        <span className="ml-auto" />
        {selectedResponseText.trim() && (
          <button
            type="button"
            title="Copy highlighted/selected text"
            onClick={() =>
              copy(selectedResponseText, `Copied ${selectedResponseText.length} characters of selected text!`)
            }
          >
            Copy Selected ({selectionLabel(selectedResponseText)})
          </button>
        )}
        <button
          type="button"
          title="Copy full response body"
          className="flex items-center gap-1"
          onClick={() => response?.body && copy(formattedResponseBody, 'Response body copied to clipboard!')}
        >
          <Copy size={11} />
          Copy All
        </button>
      </div>
      <div
        className="min-h-0 flex-1 overflow-auto p-2 text-xs select-text"
        onMouseUp={runner.handleResponseSelection}
        onKeyUp={runner.handleResponseSelection}
        onContextMenu={onContextMenu}
      >
        {isLoading ? (
          <div className="flex items-center gap-2">
            <Loader2 size={14} className="animate-spin" />
            Sending HTTP request...
          </div>
        ) : response?.error ? (
          <div className="rounded border border-red-400 bg-red-500/10 p-2" data-testid="api-response-error">
            <div className="font-semibold text-red-600">Request Dispatch Error</div>
            <pre className="whitespace-pre-wrap font-mono">{response.error}</pre>
          </div>
        ) : !response ? (
          <div className="text-[var(--text-muted)]">
            <div>Enter a URL and click Send to inspect response</div>
            <div>Keyboard shortcut: Cmd + Enter / Ctrl + Enter</div>
          </div>
        ) : activeRespTab === 'headers' ? (
          <div data-testid="api-response-headers">
            {headerLines(response.headers).map(([k, v]) => (
              <div key={k} className="flex font-mono">
                <span className="w-[220px] shrink-0 font-semibold">{k}:</span>
                <span className="break-all">{v}</span>
              </div>
            ))}
          </div>
        ) : (
          <pre id="api-response-body-pre" className="whitespace-pre-wrap break-all font-mono">
            {activeRespTab === 'pretty' ? formattedResponseBody : (response.body ?? '')}
          </pre>
        )}
      </div>
    </div>
  );
}
