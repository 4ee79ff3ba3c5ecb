// Sends the working request through the service, keeps the current response and records history;
// how the response is shown, Copy as cURL and Import cURL live here too, each a hook of its own.
import { useCallback, useMemo, useState } from 'react';
import { backendApi } from './deps';
import { toCurl } from './curlExport';
import { parseCurl } from './curlImport';
import type { ApiEnvironment, ApiResponseRecord, Notify } from './model';
import { buildExecuteRequest, buildSnapshot, failureRecord, formatResponseBody } from './runner';
import { addHistoryEntry } from './storage';
import type { WorkingAccess } from './useApiCollections';

export type RespTab = 'pretty' | 'raw' | 'headers';

/** Sends the working request and keeps the response (and its formatted body); each send goes to history. */
function useRequestSend(
  working: WorkingAccess['working'],
  activeEnv: ApiEnvironment | null,
  reloadHistory: () => void,
  notify: Notify,
) {
  const [isLoading, setIsLoading] = useState(false);
  const [response, setResponse] = useState<ApiResponseRecord | null>(null);

  const handleSend = useCallback(async () => {
    if (!working.url.trim()) return notify('Please enter a target URL', 'error');
    let request;
    try {
      request = buildExecuteRequest(working, activeEnv);
    } catch (err) {
      return notify((err as Error).message, 'error');
    }
    setIsLoading(true);
    setResponse(null);
    const snapshot = buildSnapshot(working, activeEnv, Date.now());
    let reply: ApiResponseRecord;
    try {
      reply = (await backendApi.executeHttpRequest(request)) as ApiResponseRecord;
    } catch (err) {
      reply = failureRecord(err);
    }
    setResponse(reply);
    addHistoryEntry(snapshot, reply);
    reloadHistory();
    setIsLoading(false);
  }, [working, activeEnv, notify, reloadHistory]);

  const formattedResponseBody = useMemo(() => formatResponseBody(response), [response]);

  return { isLoading, response, setResponse, formattedResponseBody, handleSend };
}

/** How the response is shown: its tab (pretty, raw, headers) and the text selected in it. */
function useResponseView() {
  const [activeRespTab, setActiveRespTab] = useState<RespTab>('pretty');
  const [selectedResponseText, setSelectedResponseText] = useState('');
  const handleResponseSelection = () => setSelectedResponseText(window.getSelection()?.toString() ?? '');
  return { activeRespTab, setActiveRespTab, selectedResponseText, setSelectedResponseText, handleResponseSelection };
}

/** Copy as cURL, and the dialog that imports a cURL command into the working request. */
function useCurl({ working, setWorking }: WorkingAccess, activeEnv: ApiEnvironment | null, notify: Notify) {
  const [copied, setCopied] = useState(false);
  const [isCurlModalOpen, setIsCurlModalOpen] = useState(false);
  const [curlInputText, setCurlInputText] = useState('');

  const handleCopyCurl = () => {
    void navigator.clipboard?.writeText(toCurl(working, activeEnv)).catch(() => undefined);
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
    notify('Copied cURL command to clipboard!', 'success');
  };

  const handleImportCurl = () => {
    try {
      const parsed = parseCurl(curlInputText);
      setWorking((w) => ({
        ...w,
        method: parsed.method,
        url: parsed.url || w.url,
        headers: parsed.headers,
        ...(parsed.body ? { body: parsed.body, bodyType: parsed.bodyType } : {}),
        auth: parsed.auth,
      }));
      setIsCurlModalOpen(false);
      setCurlInputText('');
      notify('cURL imported successfully!', 'success');
    } catch (err) {
      notify(`Failed to parse cURL: ${(err as Error).message}`, 'error');
    }
  };

  return {
    copied,
    handleCopyCurl,
    isCurlModalOpen,
    setIsCurlModalOpen,
    curlInputText,
    setCurlInputText,
    handleImportCurl,
  };
}

export function useApiRunner(
  access: WorkingAccess,
  activeEnv: ApiEnvironment | null,
  reloadHistory: () => void,
  notify: Notify,
) {
  const { working, setWorking } = access;
  const send = useRequestSend(working, activeEnv, reloadHistory, notify);
  const view = useResponseView();
  const curl = useCurl(access, activeEnv, notify);

  const handleFormatJson = () => {
    try {
      const text = JSON.stringify(JSON.parse(working.body), null, 2);
      setWorking((w) => ({ ...w, body: text }));
      notify('JSON formatted!', 'success');
    } catch (err) {
      notify(`Invalid JSON format: ${(err as Error).message}`, 'error');
    }
  };

  const notifyUploadError = useCallback((message: string) => notify(message, 'error'), [notify]);

  return { ...send, view, curl, handleFormatJson, notifyUploadError };
}

export type ApiRunner = ReturnType<typeof useApiRunner>;
