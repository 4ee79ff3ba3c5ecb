// @vitest-environment node
// The sandbox runs here on the same QuickJS WebAssembly file the Worker loads in the app.
import { beforeAll, describe, expect, test } from 'vitest';
import { newQuickJSWASMModuleFromVariant, type QuickJSWASMModule } from 'quickjs-emscripten-core';
import variant from '@jitl/quickjs-wasmfile-release-sync';
import {
  outOfMemoryMessage,
  runInSandbox,
  runSandboxed,
  timedOutMessage,
  MAX_LOG_ENTRIES,
  type SandboxLimits,
} from './sandbox';
import { stripTypes } from './typescript';

let quickjs: QuickJSWASMModule;
const limits: SandboxLimits = { timeLimitMs: 400, memoryLimitBytes: 16 * 1024 * 1024, stackLimitBytes: 256 * 1024 };
const run = (code: string) => runInSandbox(quickjs, code, limits);

beforeAll(async () => {
  quickjs = await newQuickJSWASMModuleFromVariant(variant);
});

describe('what a script sees and returns', () => {
  test.each([
    ['return 6 * 7', 42],
    ['return Promise.resolve(5)', 5],
    ['return (async () => { await null; return [1, "a"]; })()', [1, 'a']],
    ['return typeof this', 'undefined'],
    ['return { a: { b: [true, null] } }', { a: { b: [true, null] } }],
    ['return "text"', 'text'],
    ['return function f() { return 1 }', 'function f() { return 1 }'],
    ['return Symbol("s")', 'Symbol(s)'],
    ['const o = {}; o.self = o; return o', '[object Object]'],
    ['return 10n', '10'],
  ])('%s', (code, expected) => {
    const r = run(code);
    expect(r.error).toBeUndefined();
    expect(r.result).toEqual(expected);
  });

  test('a script that only logs has no result; console output joins arguments and writes objects as JSON', () => {
    const r = run('console.log("a", 1, null); console.warn({ x: [1] }); console.error(undefined); console.info(true)');
    expect('result' in r).toBe(false);
    expect(r.logs).toEqual([
      { type: 'log', text: 'a 1 null' },
      { type: 'warn', text: '{\n  "x": [\n    1\n  ]\n}' },
      { type: 'error', text: 'undefined' },
      { type: 'info', text: 'true' },
    ]);
    expect(r.timeMs).toBeGreaterThanOrEqual(0);
  });

  test.each([
    ['throw "plain string"', 'plain string'],
    ['throw 42', '42'],
    ['throw { code: 7 }', '[object Object]'],
    ['throw new Error("")', 'Error'],
    ['throw new RangeError("bad range")', 'bad range'],
    ['return Promise.reject(new Error("rejected"))', 'rejected'],
    ['return Promise.reject("no")', 'no'],
    ['await 1', /.+/],
    ['console.table([])', /not a function/],
    ['const o = {}; o.o = o; console.log(o)', /circular/],
    ['return new Promise(() => {})', /never settled/],
    ['function f() { f() } f()', /stack/i],
  ])('failure %s', (code, expected) => {
    const r = run(code);
    expect('result' in r).toBe(false);
    if (typeof expected === 'string') expect(r.error).toBe(expected);
    else expect(r.error).toMatch(expected);
  });

  test('logs made before a failure are kept', () => {
    const r = run('console.log("before"); throw new Error("after")');
    expect(r.logs).toEqual([{ type: 'log', text: 'before' }]);
    expect(r.error).toBe('after');
  });
});

describe('isolation: nothing of the page, its storage, the network or the host is reachable', () => {
  test.each([
    'fetch',
    'XMLHttpRequest',
    'WebSocket',
    'localStorage',
    'sessionStorage',
    'indexedDB',
    'window',
    'document',
    'importScripts',
    'self',
    'postMessage',
    'navigator',
    'location',
    'setTimeout',
    'Worker',
    'require',
    'process',
    '__ZORVA__',
    '__ZORVA_IPC__',
    'webkit',
    'std',
    'os',
  ])('%s is not defined', (name) => {
    expect(run(`return ${name}`).error).toMatch(new RegExp(`'?${name}'? is not defined`));
    expect(run(`return typeof globalThis.${name}`).result).toBe('undefined');
  });

  test.each([
    ['the Function constructor builds only guest functions', 'return Function("return typeof fetch")()', 'undefined'],
    ['eval sees the guest global', 'return (0, eval)("typeof window")', 'undefined'],
    [
      'dynamic import is refused',
      'return import("data:text/javascript,1").then(() => "loaded", () => "refused")',
      'refused',
    ],
    ['the console exposes only its four functions', 'return Object.keys(console).join()', 'log,warn,error,info'],
    [
      'the console functions give away nothing of their callers',
      'try { return String(console.log.caller) } catch (e) { return "refused" }',
      'refused',
    ],
    ['the console cannot be patched', 'try { console.log = 1 } catch (e) { return "frozen" }', 'frozen'],
  ])('%s', (_name, code, expected) => {
    expect(run(code).result).toBe(expected);
  });

  test('one run leaves nothing behind for the next', () => {
    run('globalThis.leak = 1; Object.prototype.polluted = true');
    expect(run('return [typeof leak, ({}).polluted]').result).toEqual(['undefined', null]);
  });
});

describe('limits', () => {
  test('an endless loop ends with the time-out message', () => {
    const r = run('while (true) {}');
    expect(r.error).toBe(timedOutMessage(limits));
    expect(r.timeMs).toBeGreaterThanOrEqual(limits.timeLimitMs);
  });

  test('an endless async loop ends with the time-out message too', () => {
    expect(run('return (async () => { for (;;) await null; })()').error).toBe(timedOutMessage(limits));
  });

  test('endless allocation ends with the memory-limit message', () => {
    const r = runInSandbox(
      quickjs,
      'let n = 1 << 10; const keep = []; while (true) { keep.push(new Array(n).fill(0)); n *= 2 }',
      { ...limits, timeLimitMs: 20_000 },
    );
    expect(r.error).toBe(outOfMemoryMessage(limits));
  });

  test('a flood of console output is cut', () => {
    // A loaded machine must not turn this into a time-out: the cap, not the clock, ends the output.
    const r = runInSandbox(quickjs, 'for (let i = 0; i < 100000; i++) console.log(i)', {
      ...limits,
      timeLimitMs: 30_000,
    });
    expect(r.logs.length).toBe(MAX_LOG_ENTRIES + 1);
    expect(r.logs[MAX_LOG_ENTRIES].text).toMatch(/^Output cut/);
  });

  test('a run the engine cannot tear down marks the module as spent; otherwise the module runs on', async () => {
    const own = await newQuickJSWASMModuleFromVariant(variant);
    const outcome = runSandboxed(own, 'function f() { f() } f()', limits);
    expect(outcome.result.error).toMatch(/stack/i);
    if (outcome.reusable) expect(runInSandbox(own, 'return 1', limits).result).toBe(1);
  });
});

describe('TypeScript', () => {
  test('types are removed before the run, keeping line numbers', async () => {
    const ts = 'interface A { n: number }\nconst a: A = { n: 2 };\nenum E { X, Y }\nreturn a.n as number + E.Y;';
    const stripped = await stripTypes(ts);
    expect(stripped.code?.split('\n')).toHaveLength(4);
    const q = await newQuickJSWASMModuleFromVariant(variant);
    expect(runInSandbox(q, stripped.code!, limits).result).toBe(3);
  });

  test('unreadable TypeScript is reported, not thrown', async () => {
    expect((await stripTypes('const x: = 1')).error).toMatch(/^TypeScript could not be read: /);
  });
});
