// The re-indenter and the JSON validation of Code Studio. Pure; neither ever throws.
import { analyzeIndentation, leadingBlanks, roundHalfUp, splitLines } from './analysers';
import { parseJson } from './jsonParse';
import type { CodeRunResult, IndentStyle } from './types';

export const INDENT_STRINGS: Record<IndentStyle, string> = { '2spaces': '  ', '4spaces': '    ', tabs: '\t' };

/** The user-facing name of a style: "Tabs", "4 Spaces", "2 Spaces" (anything else reads as 2 Spaces). */
export function indentStyleName(style: string): string {
  if (style === 'tabs') return 'Tabs';
  if (style === '4spaces') return '4 Spaces';
  return '2 Spaces';
}

function indentOf(style: string): string {
  return INDENT_STRINGS[style as IndentStyle] ?? INDENT_STRINGS['2spaces'];
}

const BRACE_LANGUAGE_HINTS = ['javascript', 'typescript', 'js', 'ts', 'go', 'c', 'cpp', 'rust', 'java', 'css', 'php'];

function reindentPascal(lines: string[], indent: string): string[] {
  let depth = 0;
  return lines.map((line) => {
    const trimmed = line.trim();
    if (trimmed === '') return '';
    const m = trimmed.toLowerCase();
    if (m.startsWith('end') || m.startsWith('until') || m.startsWith('finally') || m.startsWith('except')) {
      depth = Math.max(0, depth - 1);
    }
    const out = indent.repeat(depth) + trimmed;
    if (
      m.endsWith('begin') ||
      m.endsWith('repeat') ||
      m.endsWith('record') ||
      m === 'try' ||
      (m.startsWith('case ') && m.endsWith('of')) ||
      m.startsWith('finally') ||
      m.startsWith('except')
    ) {
      depth++;
    }
    return out;
  });
}

function reindentBraces(lines: string[], indent: string): string[] {
  let depth = 0;
  return lines.map((line) => {
    const trimmed = line.trim();
    if (trimmed === '') return '';
    let skipFirst = false;
    if (/^[}\])]/.test(trimmed)) {
      depth = Math.max(0, depth - 1);
      skipFirst = true;
    }
    const out = indent.repeat(depth) + trimmed;
    let change = 0;
    for (let k = skipFirst ? 1 : 0; k < trimmed.length; k++) {
      const ch = trimmed[k];
      if (ch === '(' || ch === '[' || ch === '{') change++;
      else if (ch === ')' || ch === ']' || ch === '}') change--;
    }
    depth = Math.max(0, depth + change);
    return out;
  });
}

function rescale(text: string, lines: string[], indent: string): string[] {
  const unit = analyzeIndentation(text).indentUnit;
  return lines.map((line) => {
    const blanks = leadingBlanks(line);
    if (blanks === '') return line;
    const level = blanks.includes('\t')
      ? [...blanks].filter((c) => c === '\t').length
      : roundHalfUp(blanks.length / unit);
    return indent.repeat(level) + line.slice(blanks.length);
  });
}

/** Re-indents a text in the given style by the first rule that applies to its language. */
export function reindentCode(text: string, language: string = 'text', style: IndentStyle | string = '2spaces'): string {
  const indent = indentOf(style);
  const lang = (language ?? 'text').toLowerCase();
  if (lang === 'json') {
    const parsed = parseJson(text);
    if (parsed.ok) return JSON.stringify(parsed.value, null, indent) ?? text;
  }
  const lines = splitLines(text);
  if (lang.includes('pascal') || lang.includes('delphi')) return reindentPascal(lines, indent).join('\n');
  if (BRACE_LANGUAGE_HINTS.some((hint) => lang.includes(hint))) return reindentBraces(lines, indent).join('\n');
  return rescale(text, lines, indent).join('\n');
}

/** The number of a JSON value's own keys: members, elements or characters; 0 for anything else. */
function topLevelKeys(value: unknown): number {
  if (value === null || value === undefined) return 0;
  if (typeof value === 'string') return value.length;
  if (typeof value === 'object') return Object.keys(value).length;
  return 0;
}

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

/** Parses a JSON document and reports its top-level key count, or the parser's error with its place. */
export function validateJsonDocument(text: string): CodeRunResult {
  const started = now();
  const parsed = parseJson(text);
  if (!parsed.ok) return { logs: [], result: null, error: `JSON Parse Error: ${parsed.message}`, timeMs: 0 };
  return {
    logs: [{ type: 'info', text: `Valid JSON structure with ${topLevelKeys(parsed.value)} top-level keys.` }],
    result: parsed.value,
    timeMs: Math.round(now() - started),
  };
}
