// An interactive shell on the SSH host of one saved connection: xterm.js joined to the service's terminal
// WebSocket. Output frames go to the terminal as bytes so a character split over two frames is joined.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import '@xterm/xterm/css/xterm.css';
import { Copy, Eraser, RefreshCw, SquareTerminal } from 'lucide-react';
import { backendApi, type ConnectionProfile, showToast } from './deps';
import { resizeMessage, sessionAddress } from './sftpModel';

const DARK = {
  background: '#181818',
  foreground: '#e0e0e0',
  cursor: '#58a6ff',
  selectionBackground: 'rgba(88, 166, 255, 0.35)',
  black: '#000000',
  red: '#ff7b72',
  green: '#7ee787',
  yellow: '#d29922',
  blue: '#58a6ff',
  magenta: '#bc8cff',
  cyan: '#39c5cf',
  white: '#d0d7de',
  brightBlack: '#6e7681',
  brightRed: '#ffa198',
  brightGreen: '#56d364',
  brightYellow: '#e3b341',
  brightBlue: '#79c0ff',
  brightMagenta: '#d2a8ff',
  brightCyan: '#56d4dd',
  brightWhite: '#ffffff',
};
const LIGHT = {
  background: '#ffffff',
  foreground: '#1f2328',
  cursor: '#0969da',
  selectionBackground: 'rgba(9, 105, 218, 0.25)',
  black: '#24292f',
  red: '#cf222e',
  green: '#1a7f37',
  yellow: '#9a6700',
  blue: '#0969da',
  magenta: '#8250df',
  cyan: '#1b7c83',
  white: '#6e7781',
  brightBlack: '#57606a',
  brightRed: '#a40e26',
  brightGreen: '#116329',
  brightYellow: '#6f4e00',
  brightBlue: '#0550ae',
  brightMagenta: '#5a32a3',
  brightCyan: '#11636a',
  brightWhite: '#24292f',
};

type Status = 'connecting' | 'connected' | 'disconnected';

export interface SshTerminalProps {
  connection: ConnectionProfile;
  theme?: string;
  isActive?: boolean;
}

export function SshTerminal({ connection, theme = 'dark', isActive = true }: SshTerminalProps) {
  const isDark = theme === 'dark';
  const palette = isDark ? DARK : LIGHT;
  const { user, host, port } = sessionAddress(connection);
  const [status, setStatus] = useState<Status>('connecting');
  const containerRef = useRef<HTMLDivElement | null>(null);
  const termRef = useRef<Terminal | null>(null);
  const fitRef = useRef<FitAddon | null>(null);
  const socketRef = useRef<WebSocket | null>(null);

  const fit = useCallback(() => {
    try {
      fitRef.current?.fit();
    } catch {
      /* a hidden area has no size */
    }
  }, []);

  const teardown = useCallback(() => {
    const socket = socketRef.current;
    if (socket) {
      socket.onopen = socket.onmessage = socket.onclose = socket.onerror = null;
      socket.close();
      socketRef.current = null;
    }
    termRef.current?.dispose();
    termRef.current = null;
    fitRef.current = null;
  }, []);

  const connectTerminal = useCallback(() => {
    const container = containerRef.current;
    if (!container || !connection.id) return;
    teardown();
    setStatus('connecting');
    const term = new Terminal({
      cursorBlink: true,
      fontSize: 13,
      lineHeight: 1.25,
      fontFamily: 'SF Mono, Menlo, Monaco, "Courier New", monospace',
      theme: isDark ? DARK : LIGHT,
    });
    const fitAddon = new FitAddon();
    term.loadAddon(fitAddon);
    container.innerHTML = '';
    term.open(container);
    termRef.current = term;
    fitRef.current = fitAddon;
    fit();
    term.write(`\x1b[34mConnecting to SSH host ${user}@${host}:${port}...\x1b[0m\r\n`);
    const cols = term.cols || 80;
    const rows = term.rows || 24;
    const send = (data: string) => {
      const socket = socketRef.current;
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(data);
    };
    term.onData((data) => send(data));
    term.onResize(({ cols: c, rows: r }) => send(resizeMessage(c, r)));
    // The address carries a ticket made for it; a terminal closed or replaced meanwhile opens nothing.
    const open = (url: string) => {
      if (termRef.current !== term) return;
      const socket = new WebSocket(url);
      socket.binaryType = 'arraybuffer';
      socketRef.current = socket;
      socket.onopen = () => {
        setStatus('connected');
        socket.send(resizeMessage(term.cols, term.rows));
        term.focus();
      };
      socket.onmessage = (e: MessageEvent) => {
        if (typeof e.data === 'string') term.write(e.data);
        else term.write(new Uint8Array(e.data as ArrayBuffer));
      };
      socket.onclose = () => {
        setStatus('disconnected');
        term.write('\r\n\x1b[33m[Connection to host closed]\x1b[0m\r\n');
      };
      socket.onerror = () => {
        setStatus('disconnected');
        term.write('\r\n\x1b[31m[WebSocket connection error]\x1b[0m\r\n');
      };
    };
    backendApi.getTerminalWsUrl(connection.id, cols, rows).then(open, (err: unknown) => {
      if (termRef.current !== term) return;
      setStatus('disconnected');
      term.write(`\r\n\x1b[31m${err instanceof Error ? err.message : String(err)}\x1b[0m\r\n`);
    });
    // The connection and the palette are what a session is built from.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [connection, isDark, teardown, fit]);

  useEffect(() => {
    connectTerminal();
    const timer = setTimeout(fit, 150);
    const onResize = () => fit();
    window.addEventListener('resize', onResize);
    let observer: ResizeObserver | null = null;
    if (typeof ResizeObserver !== 'undefined' && containerRef.current) {
      observer = new ResizeObserver(() => fit());
      observer.observe(containerRef.current);
    }
    return () => {
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
      observer?.disconnect();
      teardown();
    };
  }, [connectTerminal, fit, teardown]);

  useEffect(() => {
    if (!isActive) return;
    const timer = setTimeout(() => {
      fit();
      termRef.current?.focus();
    }, 50);
    return () => clearTimeout(timer);
  }, [isActive, fit]);

  const copySelection = () => {
    const text = termRef.current?.getSelection() ?? '';
    if (!text) return;
    navigator.clipboard
      ?.writeText(text)
      .then(() => showToast('Copied to clipboard', 'success'))
      .catch(() => {
        /* nothing shown */
      });
  };

  const pill = status === 'connected' ? 'Connected' : status === 'connecting' ? 'Connecting...' : 'Disconnected';
  const btn = 'flex items-center gap-1 rounded px-2 py-1 text-[11px] hover:bg-[var(--bg-hover)]';
  return (
    <div className="flex h-full min-h-0 flex-col" style={{ background: palette.background }} data-testid="ssh-terminal">
      <div
        className="flex h-[38px] shrink-0 items-center gap-2 border-b border-[var(--border)] px-3 text-[12px]"
        style={{ background: isDark ? '#1e1e1e' : '#f8f9fa', color: isDark ? '#e0e0e0' : '#1f2328' }}
      >
        <SquareTerminal size={15} color="#0969da" />
        <span className="font-semibold" style={{ color: '#0969da' }}>
          SSH Terminal
        </span>
        <span className="font-mono opacity-80">{`${user}@${host}:${port}`}</span>
        <span
          className="rounded-full px-2 py-[1px] text-[10px] font-semibold text-white"
          data-testid="terminal-status"
          style={{ background: status === 'connected' ? '#2da44e' : '#cf222e' }}
        >
          {pill}
        </span>
        <div className="ml-auto flex items-center gap-1">
          <button className={btn} title="Copy current terminal selection (⌘C)" onClick={copySelection}>
            <Copy size={12} /> Copy
          </button>
          <button
            className={btn}
            title="Clear terminal screen (⌘K)"
            onClick={() => {
              termRef.current?.clear();
              termRef.current?.focus();
            }}
          >
            <Eraser size={12} /> Clear
          </button>
          <button className={btn} title="Reconnect SSH session" onClick={connectTerminal}>
            <RefreshCw size={12} className={status === 'connecting' ? 'animate-spin' : ''} /> Reconnect
          </button>
        </div>
      </div>
      <div
        ref={containerRef}
        className="min-h-0 flex-1 overflow-hidden p-1"
        style={{ background: palette.background }}
        data-testid="terminal-area"
      />
    </div>
  );
}

export default SshTerminal;
