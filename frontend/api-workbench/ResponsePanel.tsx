// The REST mode's response panel: the reply's status, time and size, and its body shown pretty, raw or as headers.
import { Clock, Copy, Download, Loader2 } from 'lucide-react';
import { pickSaveTarget } from './deps';
import {
  formatSize,
  headerLines,
  responseFileExtension,
  responsePreview,
  selectionLabel,
  statusIsOk,
  statusLabel,
} from './runner';
import type { ApiResponseRecord } from './model';
import type { ApiRunner } from './useApiRunner';

/** Saves the whole body as received (its bytes, whatever its charset); a failed write is reported as a failure. */
async function saveBody(response: ApiResponseRecord, notify: (m: string, k: 'success' | 'error' | 'info') => void) {
  try {
    const ext = response.bodyBinary ? 'bin' : responseFileExtension(response.contentType);
    const target = await pickSaveTarget('response', ext, response.bodyBinary ? 'application/octet-stream' : undefined);
    if (!target) return;
    if (response.bodyBase64 !== undefined) await target.writeBinary(response.bodyBase64);
    else await target.writeText(response.body ?? '');
    notify(`Response body saved to ${target.filename}`, 'success');
  } catch (err) {
    notify(`Could not save the response body: ${err instanceof Error ? err.message : String(err)}`, 'error');
  }
}

export function ResponsePanel({
  runner,
  notify,
  onContextMenu,
}: {
  runner: ApiRunner;
  notify: (m: string, k: 'success' | 'error' | 'info') => void;
  onContextMenu?: (e: React.MouseEvent) => void;
}) {
  const { response, isLoading, formattedResponseBody } = runner;
  const { activeRespTab, setActiveRespTab, selectedResponseText } = runner.view;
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
        onMouseUp={runner.view.handleResponseSelection}
        onKeyUp={runner.view.handleResponseSelection}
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
          <BodyView
            response={response}
            text={activeRespTab === 'pretty' ? formattedResponseBody : (response.body ?? '')}
            notify={notify}
          />
        )}
      </div>
    </div>
  );
}

/**
 * The body, drawn up to a bound: a reply of tens of megabytes laid out whole would hold the page
 * for minutes. Past the bound a notice says how much is shown and offers the whole body as a file.
 */
function BodyView({
  response,
  text,
  notify,
}: {
  response: ApiResponseRecord;
  text: string;
  notify: (m: string, k: 'success' | 'error' | 'info') => void;
}) {
  const preview = responsePreview(text);
  const total = (response.body ?? '').length;
  return (
    <>
      {(preview.cut || response.bodyTruncated || response.bodyBinary) && (
        <div
          role="status"
          data-testid="api-response-preview-notice"
          className="mb-2 flex items-center gap-2 rounded border border-amber-400 bg-amber-500/10 p-2"
        >
          <span className="flex-1">
            {response.bodyTruncated
              ? `History kept only the first ${total.toLocaleString()} characters of this response; send the request again to get all of it.`
              : response.bodyBinary
                ? `The response is binary (${(response.sizeBytes ?? 0).toLocaleString()} bytes): showing its first bytes as text.`
                : `The response is too large to show whole: showing the first ${preview.text.length.toLocaleString()} of ${text.length.toLocaleString()} characters.`}
          </span>
          {!response.bodyTruncated && (
            <button
              type="button"
              className="btn-secondary flex items-center gap-1"
              onClick={() => void saveBody(response, notify)}
            >
              <Download size={11} /> Save Full Body...
            </button>
          )}
        </div>
      )}
      <pre id="api-response-body-pre" className="whitespace-pre-wrap break-all font-mono">
        {preview.text}
      </pre>
    </>
  );
}
