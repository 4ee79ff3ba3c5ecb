// The script sandbox: runs one script in a fresh QuickJS runtime (QuickJS compiled to WebAssembly).
// The guest sees the engine's standard built-ins and a four-function console, nothing else: no page,
// no storage, no network, no host bridge. Results leave the guest as plain data plus display text.
// Used by the runner Worker and, directly, by the tests (Node loads the same WebAssembly file).
import type { QuickJSContext, QuickJSHandle, QuickJSWASMModule } from 'quickjs-emscripten-core';
import type { CodeRunResult, LogEntry, LogType } from '../types';

export interface SandboxLimits {
  /** Wall-clock limit of one run, in milliseconds. */
  timeLimitMs: number;
  /** Heap limit of the guest, in bytes. */
  memoryLimitBytes: number;
  /** Stack limit of the guest, in bytes. */
  stackLimitBytes: number;
}

export const DEFAULT_LIMITS: SandboxLimits = {
  timeLimitMs: 5000,
  memoryLimitBytes: 64 * 1024 * 1024,
  stackLimitBytes: 1024 * 1024,
};

/** Caps on what one run may print, so a chatty loop can't flood the page. */
export const MAX_LOG_ENTRIES = 2000;
export const MAX_LOG_CHARS = 1_000_000;

export function timedOutMessage(limits: Pick<SandboxLimits, 'timeLimitMs'>): string {
  return `Script timed out after ${limits.timeLimitMs} ms and was stopped.`;
}

export function outOfMemoryMessage(limits: Pick<SandboxLimits, 'memoryLimitBytes'>): string {
  return `Script ran out of memory (limit ${Math.round(limits.memoryLimitBytes / (1024 * 1024))} MB) and was stopped.`;
}

// Guest-side helpers, evaluated before the user's script. They close over the built-ins they need,
// so a script that replaces JSON or String changes only its own output.
const PRELUDE = `(function (emit) {
  'use strict';
  var stringify = JSON.stringify, toText = String, map = Array.prototype.map, join = Array.prototype.join;
  var call = Function.prototype.call, PromiseCtor = Promise;
  function show(value) {
    return (typeof value === 'object') ? stringify(value, null, 2) : toText(value);
  }
  function make(type) {
    return function () {
      var parts = call.call(map, arguments, show);
      emit(type, call.call(join, parts, ' '));
    };
  }
  var console = Object.freeze({ log: make('log'), warn: make('warn'), error: make('error'), info: make('info') });
  function describeError(e) {
    try {
      if (e !== null && (typeof e === 'object' || typeof e === 'function')) {
        var m = e.message;
        if (typeof m === 'string' && m !== '') return m;
      }
      return toText(e);
    } catch (inner) {
      return 'Uncaught exception (it could not be turned into text)';
    }
  }
  function describeValue(v) {
    var t = typeof v;
    if (v === undefined) return { kind: 'none' };
    if (t === 'number' || t === 'boolean' || t === 'string') return { kind: 'data', json: stringify(v), text: toText(v), primitive: t };
    if (t === 'object') {
      try {
        var json = stringify(v);
        if (typeof json === 'string') return { kind: 'data', json: json, text: stringify(v, null, 2) };
      } catch (e) { /* an object that refers to itself, or a BigInt inside */ }
      try { return { kind: 'text', text: toText(v) }; } catch (e) { return { kind: 'text', text: '[object]' }; }
    }
    try { return { kind: 'text', text: toText(v) }; } catch (e) { return { kind: 'text', text: '[' + t + ']' }; }
  }
  function isPromise(v) { return v instanceof PromiseCtor; }
  return { console: console, describeError: describeError, describeValue: describeValue, isPromise: isPromise };
})`;

/** The body of the function the script runs as; "use strict" first, as a plain function body. */
export function functionBody(code: string): string {
  return `"use strict";\n${code}`;
}

interface Described {
  kind: 'none' | 'data' | 'text';
  json?: string;
  text?: string;
  primitive?: string;
}

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

export interface SandboxOutcome {
  result: CodeRunResult;
  /** False when the engine could not tear the run down cleanly: the WebAssembly module must not be used again. */
  reusable: boolean;
}

/**
 * Runs `code` as the body of `function (console) { "use strict"; … }` in a fresh QuickJS runtime
 * and reports what it printed and returned. Never throws.
 */
export function runInSandbox(
  quickjs: QuickJSWASMModule,
  code: string,
  limits: SandboxLimits = DEFAULT_LIMITS,
): CodeRunResult {
  return runSandboxed(quickjs, code, limits).result;
}

export function runSandboxed(
  quickjs: QuickJSWASMModule,
  code: string,
  limits: SandboxLimits = DEFAULT_LIMITS,
): SandboxOutcome {
  let reusable = true;
  const result = run(quickjs, code, limits, () => {
    reusable = false;
  });
  return { result, reusable };
}

function run(quickjs: QuickJSWASMModule, code: string, limits: SandboxLimits, onBroken: () => void): CodeRunResult {
  const started = now();
  const logs: LogEntry[] = [];
  let logChars = 0;
  let truncated = false;
  let timedOut = false;
  // The time limit is the script's: it starts when the script is compiled, so a slow first start of
  // the engine (a cold WebAssembly module on a busy machine) never cuts the sandbox's own set-up.
  let deadline = Number.POSITIVE_INFINITY;

  const runtime = quickjs.newRuntime();
  runtime.setMemoryLimit(limits.memoryLimitBytes);
  runtime.setMaxStackSize(limits.stackLimitBytes);
  runtime.setInterruptHandler(() => {
    if (Date.now() > deadline) {
      timedOut = true;
      return true;
    }
    return false;
  });
  const context = runtime.newContext();
  const elapsed = () => Math.round(now() - started);

  let helpers: QuickJSHandle | undefined;
  const finish = (result: CodeRunResult): CodeRunResult => {
    try {
      helpers?.dispose();
      context.dispose();
      runtime.dispose();
    } catch {
      // the engine may fail to tear down a runtime stopped deep in a stack overflow; the whole
      // WebAssembly module is then dropped by the caller
      onBroken();
    }
    return result;
  };
  const failure = (error: string): CodeRunResult => ({ logs, error, timeMs: elapsed() });
  const classify = (message: string): string => {
    if (timedOut) return timedOutMessage(limits);
    if (/out of memory/i.test(message)) return outOfMemoryMessage(limits);
    return message;
  };

  try {
    const emit = context.newFunction('emit', (typeHandle, textHandle) => {
      if (truncated) return;
      const name = context.getString(typeHandle);
      const type: LogType = name === 'warn' || name === 'error' || name === 'info' ? name : 'log';
      const text = context.getString(textHandle);
      if (logs.length >= MAX_LOG_ENTRIES || logChars + text.length > MAX_LOG_CHARS) {
        truncated = true;
        logs.push({
          type: 'warn',
          text: `Output cut: more than ${MAX_LOG_ENTRIES} lines or ${MAX_LOG_CHARS} characters were printed.`,
        });
        return;
      }
      logChars += text.length;
      logs.push({ type, text });
    });
    const preludeFn = context.evalCode(PRELUDE, 'prelude.js');
    if (preludeFn.error) {
      preludeFn.error.dispose();
      emit.dispose();
      return finish(failure('The script sandbox could not start.'));
    }
    const made = context.callFunction(preludeFn.value, context.undefined, emit);
    preludeFn.value.dispose();
    emit.dispose();
    if (made.error) {
      made.error.dispose();
      return finish(failure('The script sandbox could not start.'));
    }
    helpers = made.value;

    const describeError = (handle: QuickJSHandle): string => {
      const text = callHelper(context, helpers!, 'describeError', handle);
      return typeof text === 'string' ? text : 'Uncaught exception';
    };
    const errorOf = (handle: QuickJSHandle): string => {
      if (timedOut) return timedOutMessage(limits);
      let text: string;
      try {
        text = describeError(handle);
      } catch {
        text = 'Uncaught exception';
      }
      return classify(text);
    };

    deadline = Date.now() + limits.timeLimitMs;
    // Compile: the guest's own Function constructor makes the function, so a syntax error is a
    // result like any other and nothing is compiled outside the sandbox.
    const ctor = context.getProp(context.global, 'Function');
    const paramName = context.newString('console');
    const body = context.newString(functionBody(code));
    const compiled = context.callFunction(ctor, context.undefined, paramName, body);
    ctor.dispose();
    paramName.dispose();
    body.dispose();
    if (compiled.error) {
      const message = errorOf(compiled.error);
      compiled.error.dispose();
      return finish(failure(message));
    }

    const consoleHandle = context.getProp(helpers, 'console');
    const called = context.callFunction(compiled.value, context.undefined, consoleHandle);
    compiled.value.dispose();
    consoleHandle.dispose();
    if (called.error) {
      const message = errorOf(called.error);
      called.error.dispose();
      return finish(failure(message));
    }

    let value = called.value;
    if (callHelper(context, helpers, 'isPromise', value) === true) {
      // No timers exist in the guest, so running the job queue dry settles everything that can settle.
      const jobs = runtime.executePendingJobs();
      if (jobs.error) {
        const message = errorOf(jobs.error);
        jobs.error.dispose();
        value.dispose();
        return finish(failure(message));
      }
      if (timedOut) {
        value.dispose();
        return finish(failure(timedOutMessage(limits)));
      }
      const state = context.getPromiseState(value);
      if (state.type === 'pending') {
        value.dispose();
        return finish(
          failure('The script returned a promise that never settled (the sandbox has no timers or network).'),
        );
      }
      if (state.type === 'rejected') {
        const message = errorOf(state.error);
        state.error.dispose();
        value.dispose();
        return finish(failure(message));
      }
      value.dispose();
      value = state.value;
    }
    if (timedOut) {
      value.dispose();
      return finish(failure(timedOutMessage(limits)));
    }

    const info = callHelper(context, helpers, 'describeValue', value) as Described | undefined;
    value.dispose();
    if (!info) return finish(failure(classify('The returned value could not be read.')));
    const result: CodeRunResult = { logs, timeMs: elapsed() };
    if (info.kind === 'data' && typeof info.json === 'string') {
      result.result = JSON.parse(info.json) as unknown;
      if (info.primitive === 'number' && info.text !== undefined) result.result = Number(info.text); // NaN, Infinity
    } else if (info.kind === 'text') {
      result.result = info.text ?? '';
    }
    return finish(result);
  } catch (err) {
    return finish(failure(classify(err instanceof Error ? err.message : String(err))));
  }
}

/** Calls a guest helper and reads back its plain answer; undefined when it throws. */
function callHelper(context: QuickJSContext, helpers: QuickJSHandle, name: string, arg: QuickJSHandle): unknown {
  const fn = context.getProp(helpers, name);
  try {
    const out = context.callFunction(fn, context.undefined, arg);
    if (out.error) {
      out.error.dispose();
      return undefined;
    }
    const value = context.dump(out.value) as unknown;
    out.value.dispose();
    return value;
  } finally {
    fn.dispose();
  }
}
