// The runner's dedicated Worker: loads QuickJS (WebAssembly, from the app's own origin) once and runs
// each script in a fresh QuickJS runtime. The script itself never runs in this Worker's global scope.
import { newQuickJSWASMModuleFromVariant, newVariant, type QuickJSWASMModule } from 'quickjs-emscripten-core';
import baseVariant from '@jitl/quickjs-wasmfile-release-sync';
import wasmLocation from '@jitl/quickjs-wasmfile-release-sync/wasm?url';
import { runSandboxed } from './sandbox';
import { stripTypes } from './typescript';
import type { RunnerReply, RunnerRequest } from './protocol';

let module: Promise<QuickJSWASMModule> | null = null;

function loadModule(): Promise<QuickJSWASMModule> {
  module ??= newQuickJSWASMModuleFromVariant(newVariant(baseVariant, { wasmLocation }));
  return module;
}

const scope = self as unknown as {
  postMessage(message: RunnerReply): void;
  onmessage: ((event: MessageEvent<RunnerRequest>) => void) | null;
};

scope.onmessage = (event) => {
  void handle(event.data);
};

async function handle(request: RunnerRequest): Promise<void> {
  let quickjs: QuickJSWASMModule;
  try {
    quickjs = await loadModule();
  } catch (err) {
    module = null;
    scope.postMessage({
      id: request.id,
      kind: 'failed',
      error: `The script sandbox could not be loaded: ${String(err)}`,
    });
    return;
  }
  let code = request.code;
  if (request.language === 'typescript') {
    const stripped = await stripTypes(code);
    if (stripped.error !== undefined) {
      scope.postMessage({
        id: request.id,
        kind: 'result',
        reusable: true,
        result: { logs: [], error: stripped.error, timeMs: 0 },
      });
      return;
    }
    code = stripped.code;
  }
  scope.postMessage({ id: request.id, kind: 'started' });
  const outcome = runSandboxed(quickjs, code, request.limits);
  if (!outcome.reusable) module = null;
  scope.postMessage({ id: request.id, kind: 'result', reusable: outcome.reusable, result: outcome.result });
}
