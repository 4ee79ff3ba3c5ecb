// WebSocket console: the page's own WebSocket to one endpoint, a live stream and a composer.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Check, Copy, Trash2 } from 'lucide-react';
import { DEFAULT_WEBSOCKET_URL } from './model';
import type { Notify } from './model';

type Status = 'disconnected' | 'connecting' | 'connected' | 'error';
export interface StreamEntry {
  id: string;
  time: string;
  direction: 'sent' | 'received';
  data: string;
  size: number;
}

const STATUS_COLORS: Record<Status, string> = {
  connected: '#1a7f37',
  connecting: '#d97706',
  error: '#cf222e',
  disconnected: '#64748b',
};

export const utf8Size = (text: string) => new TextEncoder().encode(text).length;

export function prettyPayload(data: string): string {
  try {
    return JSON.stringify(JSON.parse(data), null, 2);
  } catch {
    return data;
  }
}

export function closeNotice(code: number, reason: string): string {
  return `[System] Connection closed (code ${code}: ${reason || 'Normal'})`;
}

export default function WebSocketClient(_props: { notify?: Notify }) {
  const [url, setUrl] = useState(DEFAULT_WEBSOCKET_URL);
  const [status, setStatus] = useState<Status>('disconnected');
  const [messages, setMessages] = useState<StreamEntry[]>([]);
  const [composer, setComposer] = useState(JSON.stringify({ event: 'ping', data: 'hello world' }, null, 2));
  const [filter, setFilter] = useState('');
  const [autoScroll, setAutoScroll] = useState(true);
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const socket = useRef<WebSocket | null>(null);
  const end = useRef<HTMLDivElement>(null);

  const append = (direction: StreamEntry['direction'], data: string, size: number, notice = false) => {
    const now = Date.now();
    setMessages((list) => [
      ...list,
      {
        id: notice ? `m_${now}` : `m_${now}_${Math.random()}`,
        time: new Date().toLocaleTimeString(),
        direction,
        data,
        size,
      },
    ]);
  };

  useEffect(() => () => socket.current?.close(), []);
  useEffect(() => {
    if (autoScroll) end.current?.scrollIntoView?.({ behavior: 'smooth' });
  }, [messages, autoScroll]);

  const connect = () => {
    const target = url.trim();
    if (!target) return;
    setStatus('connecting');
    let ws: WebSocket;
    try {
      ws = new WebSocket(target);
    } catch (err) {
      setStatus('error');
      window.alert(`Failed to create WebSocket: ${(err as Error).message}`);
      return;
    }
    ws.binaryType = 'arraybuffer';
    socket.current = ws;
    ws.onopen = () => {
      setStatus('connected');
      append('received', `[System] Connected to ${url}`, 0, true);
    };
    ws.onmessage = (event) => {
      if (typeof event.data === 'string') append('received', event.data, utf8Size(event.data));
      else {
        const size = event.data instanceof ArrayBuffer ? event.data.byteLength : ((event.data as Blob).size ?? 0);
        append('received', '[Binary Data]', size);
      }
    };
    ws.onerror = () => {
      setStatus('error');
      append('received', '[System] WebSocket connection error', 0, true);
    };
    ws.onclose = (event) => {
      setStatus('disconnected');
      append('received', closeNotice(event.code, event.reason), 0, true);
      if (socket.current === ws) socket.current = null;
    };
  };

  const disconnect = () => {
    socket.current?.close();
    socket.current = null;
    setStatus('disconnected');
  };

  const send = () => {
    const ws = socket.current;
    if (!ws || ws.readyState !== WebSocket.OPEN) return window.alert('WebSocket is not connected');
    if (!composer.trim()) return;
    try {
      ws.send(composer);
      append('sent', composer, utf8Size(composer));
    } catch (err) {
      window.alert(`Send error: ${(err as Error).message}`);
    }
  };

  const shown = useMemo(
    () => messages.filter((m) => !filter || m.data.toLowerCase().includes(filter.toLowerCase())),
    [messages, filter],
  );
  const field = 'rounded border border-[var(--border)] bg-transparent px-2 py-1';
  return (
    <div className="flex min-w-0 flex-1 flex-col gap-2 p-2 text-xs" data-testid="api-websocket">
      <div className="flex items-center gap-2">
        <strong style={{ color: '#8b5cf6' }}>WebSocket</strong>
        <input
          aria-label="WebSocket URL"
          className={`${field} min-w-0 flex-1 font-mono`}
          placeholder="ws:// or wss://endpoint..."
          value={url}
          disabled={status === 'connecting' || status === 'connected'}
          onChange={(e) => setUrl(e.target.value)}
        />
        {status === 'connected' ? (
          <button
            type="button"
            className="rounded px-3 py-1 text-white"
            style={{ background: '#cf222e' }}
            onClick={disconnect}
          >
            Disconnect
          </button>
        ) : (
          <button
            type="button"
            className="rounded bg-violet-600 px-3 py-1 text-white"
            disabled={status === 'connecting'}
            onClick={connect}
          >
            {status === 'connecting' ? 'Connecting...' : 'Connect'}
          </button>
        )}
        <span
          data-testid="api-ws-status"
          className="flex items-center gap-1 rounded px-2 font-semibold"
          style={{
            color: STATUS_COLORS[status],
            border: status === 'connected' ? `1px solid ${STATUS_COLORS[status]}` : undefined,
          }}
        >
          <span className="inline-block h-2 w-2 rounded-full" style={{ background: STATUS_COLORS[status] }} />
          {status.toUpperCase()}
        </span>
      </div>
      <div className="flex items-center gap-2">
        <strong>Live Message Stream ({shown.length})</strong>
        <input
          aria-label="Filter stream"
          className={`${field} ml-auto`}
          placeholder="Filter stream..."
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
        <label>
          <input type="checkbox" checked={autoScroll} onChange={(e) => setAutoScroll(e.target.checked)} /> Auto-scroll
        </label>
        <button type="button" title="Clear messages" onClick={() => setMessages([])}>
          <Trash2 size={12} />
        </button>
      </div>
      <div
        className="min-h-0 flex-1 overflow-auto rounded border border-[var(--border)] p-1"
        data-testid="api-ws-stream"
      >
        {shown.length === 0 && messages.length === 0 && (
          <div className="text-[var(--text-muted)]">
            No messages yet. Connect to a WebSocket endpoint to stream events.
          </div>
        )}
        {shown.map((m) => (
          <div
            key={m.id}
            data-testid="api-ws-entry"
            className="mb-1 border-l-2 pl-2"
            style={{ borderColor: m.direction === 'sent' ? '#0969da' : '#1a7f37' }}
          >
            <div className="flex items-center gap-2">
              <span
                className="rounded px-1 text-white"
                style={{ background: m.direction === 'sent' ? '#0969da' : '#1a7f37' }}
              >
                {m.direction === 'sent' ? 'SENT' : 'RECEIVED'}
              </span>
              <span>{m.time}</span>
              {m.size > 0 && <span>({m.size} B)</span>}
              <button
                type="button"
                className="ml-auto"
                title="Copy payload"
                onClick={() => {
                  void navigator.clipboard?.writeText(m.data).catch(() => undefined);
                  setCopiedId(m.id);
                  setTimeout(() => setCopiedId((c) => (c === m.id ? null : c)), 1500);
                }}
              >
                {copiedId === m.id ? <Check size={11} /> : <Copy size={11} />}
              </button>
            </div>
            <pre className="whitespace-pre-wrap break-all font-mono">{prettyPayload(m.data)}</pre>
          </div>
        ))}
        <div ref={end} />
      </div>
      <div>
        <div className="mb-1 flex items-center">
          <strong>Message Composer</strong>
          <button
            type="button"
            className="ml-auto text-blue-600"
            onClick={() => {
              try {
                setComposer(JSON.stringify(JSON.parse(composer), null, 2));
              } catch {
                window.alert('Not valid JSON to format');
              }
            }}
          >
            Beautify JSON
          </button>
        </div>
        <div className="flex gap-2">
          <textarea
            aria-label="Message"
            rows={3}
            className={`${field} flex-1 font-mono`}
            placeholder="Enter message (Text or JSON)..."
            value={composer}
            onChange={(e) => setComposer(e.target.value)}
          />
          <button
            type="button"
            title="Send to WebSocket"
            className="rounded bg-blue-600 px-3 text-white disabled:opacity-50"
            disabled={status !== 'connected'}
            onClick={send}
          >
            Send
          </button>
        </div>
      </div>
    </div>
  );
}
