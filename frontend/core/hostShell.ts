// Client of the desktop host's page-side bridge. This is the only module that touches the globals the
// host injects into its web view; everything else calls `isHostRuntime` / `invokeHost` or `backendApi`.
//
// Contract with the host's injected script (installed at document start, top frame only):
//   window.__ZORVA_HOST__      true inside the host (a boolean; a function is accepted too)
//   window.__ZORVA_INTERNALS__ { metadata: { currentWindow: { label } },
//                                invoke(cmd, args) -> Promise<result>   (rejects with the host's error text),
//                                dispatch({ event, id, payload, windowLabel })  (called by the host),
//                                listeners: { [event]: { [listenerId]: (HostEvent) => void } } }
//   window.__ZORVA__           public API object (unused here)
//   window.__ZORVA_IPC__       raw IPC function (unused here)
// Events: "plugin:event|listen" {event} answers a listener id; the client stores its callback under
// listeners[event][id]; "plugin:event|unlisten" {event, id} removes it.

export type Json = null | boolean | number | string | Json[] | { [k: string]: Json };
export type UnlistenFn = () => void;

export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
  windowLabel: string;
}

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: { x: number; y: number } }
  | { type: 'over'; position: { x: number; y: number } }
  | { type: 'drop'; paths: string[]; position: { x: number; y: number } }
  | { type: 'leave' };

type Listener = (e: HostEvent<unknown>) => void;
type ListenerTable = Record<string, Record<string, Listener>>;

interface HostInternals {
  metadata?: { currentWindow?: { label?: string } };
  invoke: (cmd: string, args?: unknown) => Promise<unknown>;
  dispatch?: (message: HostEvent<unknown>) => void;
  listeners?: ListenerTable;
}

interface HostGlobals {
  __ZORVA_HOST__?: unknown;
  __ZORVA_INTERNALS__?: HostInternals;
  __ZORVA__?: unknown;
  __ZORVA_IPC__?: unknown;
}

function globals(): HostGlobals {
  return globalThis as unknown as HostGlobals;
}

/** The shell's own runtime check: reads the window flag on the global object. Never throws. */
export function isHost(): boolean {
  try {
    return Boolean(globals().__ZORVA_HOST__);
  } catch {
    return false;
  }
}

function internals(): HostInternals {
  const i = globals().__ZORVA_INTERNALS__;
  if (!i || typeof i.invoke !== 'function') throw 'The desktop host bridge is not available';
  return i;
}

/** Calls a host command; rejects with the host's error text (a string). */
export function invoke<T = Json>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return Promise.resolve(internals().invoke(cmd, args)) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

async function listenRaw<T>(name: string, cb: (e: HostEvent<T>) => void): Promise<UnlistenFn> {
  const id = await invoke<number | string>('plugin:event|listen', { event: name });
  const i = internals();
  const table = (i.listeners ??= {});
  const forEvent = (table[name] ??= {});
  forEvent[String(id)] = cb as Listener;
  let done = false;
  return () => {
    if (done) return;
    done = true;
    delete forEvent[String(id)];
    invoke('plugin:event|unlisten', { event: name, id }).catch(() => {});
  };
}

export const event = {
  /** Subscribes to a host event (refused by the host outside the main window). */
  listen<T>(name: string, cb: (e: HostEvent<T>) => void): Promise<UnlistenFn> {
    return listenRaw(name, cb);
  },
  /** Like `listen`, for the first event only. */
  async once<T>(name: string, cb: (e: HostEvent<T>) => void): Promise<UnlistenFn> {
    let unlisten: UnlistenFn = () => {};
    let fired = false;
    unlisten = await listenRaw<T>(name, (e) => {
      if (fired) return;
      fired = true;
      unlisten();
      cb(e);
    });
    return unlisten;
  },
  async emit(name: string, payload: Json = null): Promise<void> {
    await invoke('plugin:event|emit', { event: name, payload });
  },
};

export const app = {
  getVersion: () => invoke<string>('plugin:app|version'),
  getName: () => invoke<string>('plugin:app|name'),
  getIdentifier: () => invoke<string>('plugin:app|identifier'),
};

export interface HostWindow {
  readonly label: string;
  maximize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  onDragDropEvent(cb: (e: DragDropEvent) => void): Promise<UnlistenFn>;
}

type DropPayload = { paths?: string[]; position?: { x: number; y: number } };

export function getCurrentWindow(): HostWindow {
  let label = 'main';
  try {
    label = globals().__ZORVA_INTERNALS__?.metadata?.currentWindow?.label ?? 'main';
  } catch {
    /* keep the default */
  }
  return {
    label,
    maximize: async () => {
      await invoke('plugin:window|maximize');
    },
    toggleMaximize: async () => {
      await invoke('plugin:window|toggle_maximize');
    },
    isMaximized: () => invoke<boolean>('plugin:window|is_maximized'),
    async onDragDropEvent(cb) {
      const pos = (p: DropPayload) => p?.position ?? { x: 0, y: 0 };
      const offs = await Promise.all([
        listenRaw<DropPayload>('window:drag-enter', (e) =>
          cb({ type: 'enter', paths: e.payload?.paths ?? [], position: pos(e.payload) }),
        ),
        listenRaw<DropPayload>('window:drag-over', (e) => cb({ type: 'over', position: pos(e.payload) })),
        listenRaw<DropPayload>('window:drag-drop', (e) =>
          cb({ type: 'drop', paths: e.payload?.paths ?? [], position: pos(e.payload) }),
        ),
        listenRaw<DropPayload>('window:drag-leave', () => cb({ type: 'leave' })),
      ]);
      return () => offs.forEach((off) => off());
    },
  };
}

// ---- The two helpers every host call goes through ----

/**
 * Whether the page runs inside the desktop host. The first rule that answers wins:
 * the window flag as a boolean; the flag as a function (a throwing one counts as true);
 * any injected global present; the shell's own check (a throw counts as false).
 * Any other exception answers false.
 */
export function isHostRuntime(): boolean {
  try {
    if (typeof window === 'undefined') return false;
    const w = window as unknown as HostGlobals;
    const flag = w.__ZORVA_HOST__;
    if (typeof flag === 'boolean') return flag;
    if (typeof flag === 'function') {
      try {
        return Boolean((flag as () => unknown)());
      } catch {
        return true;
      }
    }
    if (w.__ZORVA_INTERNALS__ !== undefined || w.__ZORVA__ !== undefined || w.__ZORVA_IPC__ !== undefined) {
      return true;
    }
    try {
      return isHost();
    } catch {
      return false;
    }
  } catch {
    return false;
  }
}

export interface InvokeOptions {
  /** Reject with the host's error text instead of resolving null. */
  reportErrors?: boolean;
}

function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  try {
    return JSON.stringify(err);
  } catch {
    return String(err);
  }
}

/**
 * Calls a host command. Outside the host: null at once, nothing logged. A host failure logs one
 * warning naming the command (never its arguments, which may hold secrets) and resolves null, or, in
 * the reporting form, rejects with an Error whose message is the host's text.
 */
export async function invokeHost<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options: InvokeOptions = {},
): Promise<T | null> {
  if (!isHostRuntime()) return null;
  try {
    const result = await invoke<T>(command, args);
    return result === undefined ? null : result;
  } catch (err) {
    const text = errorText(err);
    console.warn(`Host command ${command} failed:`, text);
    if (options.reportErrors) throw new Error(text, { cause: err });
    return null;
  }
}
