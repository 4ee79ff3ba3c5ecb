// The REST mode's main column: request bar, request tabs and response panel.
import { FolderOpen, Loader2, Send, ShieldAlert } from 'lucide-react';
import { HTTP_METHODS, BODY_TYPES, type KeyValueRow } from './model';
import { formatUploadLimit } from './uploads';
import { type WorkingRequest } from './runner';
import type { ApiRunner } from './useApiRunner';
import { FilePicker, FormDataTable, RowsTable, field } from './RequestRows';

export { ResponsePanel } from './ResponsePanel';

export const METHOD_COLORS: Record<string, string> = {
  GET: '#10b981',
  POST: '#f59e0b',
  PUT: '#3b82f6',
  PATCH: '#8b5cf6',
  DELETE: '#ef4444',
  HEAD: '#64748b',
  OPTIONS: '#06b6d4',
};

export function methodStyle(method: string): React.CSSProperties {
  const color = METHOD_COLORS[method] ?? METHOD_COLORS.GET;
  const rgb = [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16)).join(', ');
  return { color, background: `rgba(${rgb}, 0.12)`, border: `1px solid rgba(${rgb}, 0.3)` };
}

type SetWorking = (update: (w: WorkingRequest) => WorkingRequest) => void;
type RequestTab = 'params' | 'headers' | 'auth' | 'body' | 'settings';

export function RequestBar({
  working,
  setWorking,
  runner,
  linkedColName,
  linkedName,
  onQuickSave,
  onSaveAs,
}: {
  working: WorkingRequest;
  setWorking: SetWorking;
  runner: ApiRunner;
  linkedColName?: string;
  linkedName?: string;
  onQuickSave: () => void;
  onSaveAs: () => void;
}) {
  const linked = linkedColName !== undefined;
  return (
    <div className="border-b border-[var(--border)] p-2" data-testid="api-request-bar">
      <div className="mb-1 flex items-center gap-1 text-xs">
        {linked && (
          <>
            <FolderOpen size={12} />
            <span style={{ color: '#f59e0b' }}>{linkedColName}</span>
            <span>/</span>
          </>
        )}
        <input
          className="min-w-0 flex-1 bg-transparent px-1 outline-none focus:border-b focus:border-dashed focus:border-violet-500"
          placeholder="Request Name..."
          title="Click to rename request"
          aria-label="Request Name"
          value={working.name}
          onChange={(e) => setWorking((w) => ({ ...w, name: e.target.value }))}
        />
        {linked && (
          <span className="rounded bg-violet-500/15 px-1 text-violet-600" data-testid="api-linked-badge">
            Linked to Collection
          </span>
        )}
        {working.insecureSSL && (
          <span
            className="flex items-center gap-1 rounded bg-red-500/15 px-1 text-red-600"
            data-testid="api-insecure-badge"
            title="Certificate checks are off for this request"
          >
            <ShieldAlert size={12} />
            SSL verification off
          </span>
        )}
        <span className="ml-auto text-[var(--text-muted)]">
          Press <kbd>⌘+Enter</kbd> to Send, <kbd>⌘+S</kbd> to Save
        </span>
      </div>
      <div className="flex h-9 items-stretch gap-1">
        <select
          aria-label="Method"
          className="rounded px-1 font-bold"
          style={methodStyle(working.method)}
          value={working.method}
          onChange={(e) => setWorking((w) => ({ ...w, method: e.target.value }))}
        >
          {HTTP_METHODS.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </select>
        <input
          aria-label="URL"
          className={`${field} min-w-0 flex-1 font-mono`}
          placeholder="Enter URL or {{variable}}/endpoint..."
          value={working.url}
          onChange={(e) => setWorking((w) => ({ ...w, url: e.target.value }))}
        />
        <button
          type="button"
          className="flex items-center gap-1 rounded px-3 text-white"
          style={{ background: '#0969da', opacity: runner.isLoading ? 0.7 : 1 }}
          // Busy, not disabled: a disabled button drops the keyboard focus to the page.
          aria-disabled={runner.isLoading}
          onClick={() => {
            if (!runner.isLoading) void runner.handleSend();
          }}
        >
          {runner.isLoading ? <Loader2 size={14} className="animate-spin" /> : <Send size={14} />}Send
        </button>
        <button
          type="button"
          className="rounded border border-[var(--border)] px-3"
          onClick={onQuickSave}
          title={linked ? `Save changes directly to "${linkedName}" (⌘+S)` : 'Save request to collection (⌘+S)'}
        >
          Save
        </button>
        {linked && (
          <button
            type="button"
            className="rounded border border-[var(--border)] px-2"
            title="Save as a new request into a collection"
            onClick={onSaveAs}
          >
            Save As...
          </button>
        )}
      </div>
    </div>
  );
}

export function RequestTabs({
  working,
  setWorking,
  runner,
  tab,
  setTab,
}: {
  working: WorkingRequest;
  setWorking: SetWorking;
  runner: ApiRunner;
  tab: RequestTab;
  setTab: (t: RequestTab) => void;
}) {
  const count = (rows: KeyValueRow[]) => rows.filter((r) => r.enabled && r.key).length;
  const auth = working.auth ?? { type: 'none' };
  const setAuth = (patch: Record<string, string>) =>
    setWorking((w) => ({ ...w, auth: { ...(w.auth ?? { type: 'none' }), ...patch } }));
  const tabs: RequestTab[] = ['params', 'headers', 'auth', 'body', 'settings'];
  return (
    <div className="flex h-[42%] min-h-0 flex-col border-b border-[var(--border)]">
      <div className="flex gap-3 border-b border-[var(--border)] px-2 text-xs" role="tablist">
        {tabs.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={tab === t}
            className={`py-1 capitalize ${tab === t ? 'border-b-2 border-blue-600 font-semibold' : ''}`}
            onClick={() => setTab(t)}
          >
            {t}
            {(t === 'params' || t === 'headers') && count(working[t]) > 0 && (
              <span className="text-green-700"> ({count(working[t])})</span>
            )}
          </button>
        ))}
      </div>
      <div className="min-h-0 flex-1 overflow-auto p-2 text-xs">
        {tab === 'params' && (
          <RowsTable
            rows={working.params}
            keyTitle="Key"
            keyPlaceholder="Parameter key..."
            addLabel="Add Parameter"
            prefix="p"
            onChange={(params) => setWorking((w) => ({ ...w, params }))}
          />
        )}
        {tab === 'headers' && (
          <RowsTable
            rows={working.headers}
            keyTitle="Header"
            keyPlaceholder="Header key (e.g. Content-Type)..."
            addLabel="Add Header"
            prefix="h"
            onChange={(headers) => setWorking((w) => ({ ...w, headers }))}
          />
        )}
        {tab === 'auth' && (
          <div className="flex flex-col gap-2">
            <label>
              Type:{' '}
              <select
                aria-label="Auth type"
                className={field}
                value={auth.type}
                onChange={(e) => setAuth({ type: e.target.value })}
              >
                <option value="none">No Auth</option>
                <option value="bearer">Bearer Token</option>
                <option value="basic">Basic Auth</option>
                <option value="apikey">API Key</option>
              </select>
            </label>
            {auth.type === 'bearer' && (
              <label>
                Bearer Token:{' '}
                <input
                  aria-label="Bearer Token"
                  className={`${field} w-full font-mono`}
                  placeholder="eyJhbGciOiJIUzI1NiIs... or {{token}}"
                  value={auth.bearerToken ?? ''}
                  onChange={(e) => setAuth({ bearerToken: e.target.value })}
                />
              </label>
            )}
            {auth.type === 'basic' && (
              <div className="flex gap-2">
                <label className="flex-1">
                  Username:{' '}
                  <input
                    aria-label="Username"
                    className={`${field} w-full`}
                    value={auth.basicUser ?? ''}
                    onChange={(e) => setAuth({ basicUser: e.target.value })}
                  />
                </label>
                <label className="flex-1">
                  Password:{' '}
                  <input
                    aria-label="Password"
                    type="password"
                    className={`${field} w-full`}
                    value={auth.basicPass ?? ''}
                    onChange={(e) => setAuth({ basicPass: e.target.value })}
                  />
                </label>
              </div>
            )}
            {auth.type === 'apikey' && (
              <div className="flex gap-2">
                <label className="flex-1">
                  Key Name:{' '}
                  <input
                    aria-label="Key Name"
                    className={`${field} w-full`}
                    placeholder="e.g. X-API-KEY"
                    value={auth.apiKeyHeader ?? ''}
                    onChange={(e) => setAuth({ apiKeyHeader: e.target.value })}
                  />
                </label>
                <label className="flex-1">
                  Value:{' '}
                  <input
                    aria-label="Key Value"
                    className={`${field} w-full font-mono`}
                    placeholder="Value or {{apiKey}}"
                    value={auth.apiKeyValue ?? ''}
                    onChange={(e) => setAuth({ apiKeyValue: e.target.value })}
                  />
                </label>
              </div>
            )}
          </div>
        )}
        {tab === 'body' && (
          <div className="flex h-full flex-col gap-1">
            <div className="flex items-center gap-3">
              {BODY_TYPES.map((b) => (
                <label key={b}>
                  <input
                    type="radio"
                    name="api-body-type"
                    checked={working.bodyType === b}
                    onChange={() => setWorking((w) => ({ ...w, bodyType: b }))}
                  />{' '}
                  {b}
                </label>
              ))}
              {working.bodyType === 'json' && (
                <button type="button" className="ml-auto text-blue-600" onClick={runner.handleFormatJson}>
                  Beautify JSON
                </button>
              )}
            </div>
            {working.bodyType === 'form-data' ? (
              <FormDataTable
                rows={working.formData ?? []}
                onError={runner.notifyUploadError}
                onChange={(update) => setWorking((w) => ({ ...w, formData: update(w.formData ?? []) }))}
              />
            ) : working.bodyType === 'binary' ? (
              <div className="flex flex-col gap-1">
                <FilePicker
                  label="Body file"
                  file={working.binaryFile}
                  onError={runner.notifyUploadError}
                  onPicked={(binaryFile) => setWorking((w) => ({ ...w, binaryFile }))}
                />
                <div className="text-[var(--text-muted)]">{`The file is sent as the body, up to ${formatUploadLimit()}; it stays in this page only.`}</div>
              </div>
            ) : working.bodyType === 'none' ? (
              <div className="text-[var(--text-muted)]">This request does not have a body.</div>
            ) : (
              <textarea
                aria-label="Body"
                className={`${field} min-h-24 flex-1 font-mono`}
                value={working.body}
                placeholder={working.bodyType === 'json' ? '{\n  "key": "value"\n}' : 'Enter request payload...'}
                onChange={(e) => setWorking((w) => ({ ...w, body: e.target.value }))}
              />
            )}
          </div>
        )}
        {tab === 'settings' && (
          <div className="flex flex-col gap-2">
            <label>
              Timeout (ms):{' '}
              <input
                aria-label="Timeout (ms)"
                type="number"
                className={field}
                value={working.timeoutMs ?? 0}
                onChange={(e) => setWorking((w) => ({ ...w, timeoutMs: Number(e.target.value) || 0 }))}
              />
            </label>
            <label>
              <input
                type="checkbox"
                checked={Boolean(working.insecureSSL)}
                onChange={(e) => setWorking((w) => ({ ...w, insecureSSL: e.target.checked }))}
              />{' '}
              Disable SSL certificate verification (Insecure)
            </label>
            <label>
              <input
                type="checkbox"
                checked={working.followRedirects !== false}
                onChange={(e) => setWorking((w) => ({ ...w, followRedirects: e.target.checked }))}
              />{' '}
              Follow HTTP redirects
            </label>
          </div>
        )}
      </div>
    </div>
  );
}
