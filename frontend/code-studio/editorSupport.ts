// Syntax support of the editor per language: a CodeMirror language package or a legacy stream mode.
// Every package loads on first use, so opening the workspace loads none of them.
import type { Extension } from '@codemirror/state';
import type { StreamParser } from '@codemirror/language';

type Loader = () => Promise<Extension[]>;

async function legacy(load: () => Promise<StreamParser<unknown>>): Promise<Extension[]> {
  const [{ StreamLanguage }, parser] = await Promise.all([import('@codemirror/language'), load()]);
  return [StreamLanguage.define(parser)];
}

const clike = () => import('@codemirror/legacy-modes/mode/clike');

const LOADERS: Record<string, Loader> = {
  pascal: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/pascal')).pascal),
  sql: async () => [(await import('@codemirror/lang-sql')).sql()],
  java: () => legacy(async () => (await clike()).java),
  kotlin: () => legacy(async () => (await clike()).kotlin),
  dart: () => legacy(async () => (await clike()).dart),
  scala: () => legacy(async () => (await clike()).scala),
  swift: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/swift')).swift),
  go: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/go')).go),
  rust: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/rust')).rust),
  c: () => legacy(async () => (await clike()).c),
  cpp: () => legacy(async () => (await clike()).cpp),
  csharp: () => legacy(async () => (await clike()).csharp),
  typescript: async () => [(await import('@codemirror/lang-javascript')).javascript({ typescript: true, jsx: true })],
  javascript: async () => [(await import('@codemirror/lang-javascript')).javascript({ jsx: true })],
  python: async () => [(await import('@codemirror/lang-python')).python()],
  ruby: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/ruby')).ruby),
  lua: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/lua')).lua),
  perl: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/perl')).perl),
  r: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/r')).r),
  julia: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/julia')).julia),
  clojure: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/clojure')).clojure),
  haskell: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/haskell')).haskell),
  erlang: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/erlang')).erlang),
  shell: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/shell')).shell),
  powershell: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/powershell')).powerShell),
  dockerfile: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/dockerfile')).dockerFile),
  nginx: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/nginx')).nginx),
  json: async () => [(await import('@codemirror/lang-json')).json()],
  yaml: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/yaml')).yaml),
  toml: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/toml')).toml),
  protobuf: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/protobuf')).protobuf),
  diff: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/diff')).diff),
  gas: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/gas')).gas),
  cobol: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/cobol')).cobol),
  fortran: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/fortran')).fortran),
  cmake: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/cmake')).cmake),
  groovy: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/groovy')).groovy),
  xml: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/xml')).xml),
  css: () => legacy(async () => (await import('@codemirror/legacy-modes/mode/css')).css),
};

/** Whether the id (any case) has syntax support; plain text and unknown ids have none. */
export function hasLanguageSupport(id: string): boolean {
  return Object.prototype.hasOwnProperty.call(LOADERS, id.toLowerCase());
}

/**
 * The editor extensions of a language: highlighting, indentation rules and bracket data. The id is
 * lower-cased first; plain text and unknown ids give an empty list. A package that fails to load
 * gives an empty list too (the text stays editable, only without colours).
 */
export async function languageExtensions(id: string): Promise<Extension[]> {
  const key = id.toLowerCase();
  if (!hasLanguageSupport(key)) return [];
  try {
    return await LOADERS[key]();
  } catch (err) {
    console.warn(`Syntax support for ${key} could not be loaded:`, err);
    return [];
  }
}
