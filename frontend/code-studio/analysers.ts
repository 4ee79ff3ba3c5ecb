// Code Studio's text analysers: indentation, delimiters and quotes, Pascal blocks, metrics, and their
// combination. Pure functions of the text: line heuristics, no grammar, never failing, one pass each.
import { parseJson } from './jsonParse';
import type { CodeDiagnostics, CodeIssue, CodeMetrics, IndentationReport, IrregularLine } from './types';

/** Lines are the pieces between line feeds; an empty text is one empty line. */
export function splitLines(text: string): string[] {
  return text.split('\n');
}

/** The maximal run of spaces and tabs at the start of a line. */
export function leadingBlanks(line: string): string {
  let k = 0;
  while (k < line.length && (line[k] === ' ' || line[k] === '\t')) k++;
  return line.slice(0, k);
}

/** Rounds halves up (x.5 → x+1), as every level computation here does. */
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}

export function analyzeIndentation(text: string): IndentationReport {
  const lines = splitLines(text);
  let totalIndentedLines = 0;
  let tabCount = 0;
  let spaceCount = 0;
  let evenLines = 0;
  let fourLines = 0;
  let maxDepth = 0;
  const mixedLines: number[] = [];

  lines.forEach((line, index) => {
    if (line.trim() === '') return;
    const blanks = leadingBlanks(line);
    if (blanks === '') return;
    totalIndentedLines++;
    const hasTab = blanks.includes('\t');
    const hasSpace = blanks.includes(' ');
    if (hasTab && hasSpace) mixedLines.push(index + 1);
    if (hasTab) tabCount++;
    if (hasSpace) spaceCount++;
    if (hasSpace && !hasTab) {
      const n = blanks.length;
      if (n % 2 === 0) evenLines++;
      if (n % 4 === 0) fourLines++;
      maxDepth = Math.max(maxDepth, roundHalfUp(n / 2));
    } else if (hasTab && !hasSpace) {
      maxDepth = Math.max(maxDepth, blanks.length);
    }
  });

  let dominantStyle: IndentationReport['dominantStyle'];
  let indentUnit: number;
  if (totalIndentedLines === 0) [dominantStyle, indentUnit] = ['none', 4];
  else if (mixedLines.length > 0.3 * totalIndentedLines) [dominantStyle, indentUnit] = ['mixed', 4];
  else if (tabCount > 1.5 * spaceCount) [dominantStyle, indentUnit] = ['tabs', 1];
  else if (fourLines >= 0.6 * evenLines) [dominantStyle, indentUnit] = ['4-spaces', 4];
  else [dominantStyle, indentUnit] = ['2-spaces', 2];

  const irregularLines: IrregularLine[] = [];
  if (dominantStyle === '2-spaces' || dominantStyle === '4-spaces') {
    const u = indentUnit;
    lines.forEach((line, index) => {
      if (line.trim() === '' || line[0] !== ' ') return;
      let s = 0;
      while (s < line.length && line[s] === ' ') s++;
      if (s % u === 0) return;
      const example = roundHalfUp(s / u) * u || u;
      irregularLines.push({ line: index + 1, spaces: s, expected: `multiple of ${u} spaces (e.g. ${example})` });
    });
  }

  return { dominantStyle, indentUnit, totalIndentedLines, tabCount, spaceCount, mixedLines, irregularLines, maxDepth };
}

const PARTNER: Record<string, string> = { ')': '(', ']': '[', '}': '{' };

export function checkDelimiters(text: string): CodeIssue[] {
  const lines = splitLines(text);
  const issues: CodeIssue[] = [];
  const stack: { ch: string; line: number; column: number }[] = [];
  let inBlock = false;
  let single = false;
  let double = false;
  let backtick = false;

  lines.forEach((lineText, index) => {
    const lineNo = index + 1;
    const snippet = () => lineText.trim();
    for (let k = 0; k < lineText.length; k++) {
      const c = lineText.charCodeAt(k);
      const quoted = single || double || backtick;
      if (quoted && k > 0 && lineText.charCodeAt(k - 1) === 92 /* \\ */) continue;
      if (!quoted) {
        const n = k + 1 < lineText.length ? lineText.charCodeAt(k + 1) : 0;
        if (!inBlock) {
          if ((c === 47 && n === 47) || (c === 45 && n === 45)) break; // "//", "--"
          if ((c === 47 && n === 42) || (c === 40 && n === 42)) {
            // "/*", "(*"
            inBlock = true;
            k++;
            continue;
          }
        } else if (c === 42 && (n === 47 || n === 41)) {
          // "*/", "*)"
          inBlock = false;
          k++;
          continue;
        }
      }
      if (inBlock) continue;
      if (c !== 39 && c !== 34 && c !== 96 && c !== 40 && c !== 41 && c !== 91 && c !== 93 && c !== 123 && c !== 125)
        continue;
      const ch = lineText[k];
      if (ch === "'" && !double && !backtick) {
        single = !single;
        continue;
      }
      if (ch === '"' && !single && !backtick) {
        double = !double;
        continue;
      }
      if (ch === '`' && !single && !double) {
        backtick = !backtick;
        continue;
      }
      if (single || double || backtick) continue;
      if (ch === '(' || ch === '[' || ch === '{') {
        stack.push({ ch, line: lineNo, column: k + 1 });
      } else if (ch === ')' || ch === ']' || ch === '}') {
        const top = stack.pop();
        if (!top) {
          issues.push({
            id: `unmatched_close_${lineNo}_${k}`,
            line: lineNo,
            column: k + 1,
            severity: 'error',
            message: `Unmatched closing bracket '${ch}' with no corresponding opening bracket`,
            rule: 'delimiter-matching',
            snippet: snippet(),
          });
        } else if (PARTNER[ch] !== top.ch) {
          issues.push({
            id: `mismatched_bracket_${lineNo}_${k}`,
            line: lineNo,
            column: k + 1,
            severity: 'error',
            message: `Mismatched bracket: expected closing for '${top.ch}' (opened at line ${top.line}:${top.column}), but found '${ch}'`,
            rule: 'delimiter-matching',
            snippet: snippet(),
          });
        }
      }
    }
    if (single) {
      issues.push({
        id: `unclosed_single_quote_${lineNo}`,
        line: lineNo,
        severity: 'warning',
        message: `Unclosed single quote (') on line ${lineNo}`,
        rule: 'quote-matching',
        snippet: snippet(),
      });
      single = false;
    }
  });

  while (stack.length > 0) {
    const open = stack.pop()!;
    issues.push({
      id: `unclosed_open_${open.line}_${open.column}`,
      line: open.line,
      column: open.column,
      severity: 'error',
      message: `Unclosed opening bracket '${open.ch}' opened at line ${open.line}:${open.column}`,
      rule: 'delimiter-matching',
    });
  }
  return issues;
}

const PASCAL_OPENERS = new Set(['begin', 'try', 'case', 'record', 'repeat', 'asm']);

export function checkPascalBlocks(text: string): CodeIssue[] {
  const lines = splitLines(text);
  const issues: CodeIssue[] = [];
  const stack: { type: string; line: number }[] = [];
  const tokenPattern = /\bend\.|\b[A-Za-z_][A-Za-z0-9_]*\b/g;

  lines.forEach((lineText, index) => {
    const lineNo = index + 1;
    const snippet = lineText.trim();
    const cut = lineText.indexOf('//');
    const code = (cut >= 0 ? lineText.slice(0, cut) : lineText).replace(/'(?:[^']|'')*'/g, "''");
    for (const match of code.matchAll(tokenPattern)) {
      const token = match[0].toLowerCase();
      if (PASCAL_OPENERS.has(token)) {
        stack.push({ type: token, line: lineNo });
      } else if (token === 'until') {
        if (stack.length > 0 && stack[stack.length - 1].type === 'repeat') {
          stack.pop();
        } else {
          issues.push({
            id: `pascal_orphan_until_${lineNo}`,
            line: lineNo,
            severity: 'error',
            message: "Orphan 'until' with no matching 'repeat' block",
            rule: 'pascal-block-matching',
            snippet,
          });
        }
      } else if (token === 'end' || token === 'end.') {
        if (stack.length > 0) {
          stack.pop();
        } else if (!(token === 'end.' && index >= lines.length - 3)) {
          issues.push({
            id: `pascal_orphan_end_${lineNo}`,
            line: lineNo,
            severity: 'error',
            message: "Extraneous 'end' without matching 'begin', 'try', 'case', or 'record'",
            rule: 'pascal-block-matching',
            snippet,
          });
        }
      }
    }
  });

  while (stack.length > 0) {
    const open = stack.pop()!;
    issues.push({
      id: `pascal_unclosed_${open.type}_${open.line}`,
      line: open.line,
      severity: 'error',
      message: `Unclosed Pascal block '${open.type}' from line ${open.line} (missing matching 'end' or 'until')`,
      rule: 'pascal-block-matching',
    });
  }
  return issues;
}

const encoder = new TextEncoder();

function utf8Length(text: string): number {
  return encoder.encode(text).length; // a lone surrogate counts as U+FFFD, 3 bytes
}

function isWordChar(c: number): boolean {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;
}

/** Count of maximal runs of ASCII letters, digits and underscores. */
function countWords(text: string): number {
  let words = 0;
  let inWord = false;
  for (let k = 0; k < text.length; k++) {
    const w = isWordChar(text.charCodeAt(k));
    if (w && !inWord) words++;
    inWord = w;
  }
  return words;
}

/** Whether a trimmed line starts with "//", "--", "#", "/*" or "{". */
function isCommentStart(t: string): boolean {
  const a = t.charCodeAt(0);
  const b = t.charCodeAt(1);
  return a === 35 || a === 123 || (a === 47 && (b === 47 || b === 42)) || (a === 45 && b === 45);
}

export function computeMetrics(text: string): CodeMetrics {
  const lines = splitLines(text);
  let codeLines = 0;
  let commentLines = 0;
  let emptyLines = 0;
  let maxLineLength = 0;
  for (const line of lines) {
    maxLineLength = Math.max(maxLineLength, line.length);
    const trimmed = line.trim();
    if (trimmed === '') emptyLines++;
    else if (isCommentStart(trimmed)) commentLines++;
    else codeLines++;
  }
  return {
    totalLines: lines.length,
    codeLines,
    commentLines,
    emptyLines,
    characters: text.length,
    words: countWords(text),
    bytes: utf8Length(text),
    maxLineLength,
    maxIndentDepth: 0,
  };
}

/** Infos for irregular indentation stop here; the report itself keeps every line. */
export const IRREGULAR_INFO_CAP = 15;

export function runDiagnostics(text: string, language: string = 'text'): CodeDiagnostics {
  const indentation = analyzeIndentation(text);
  const metrics = { ...computeMetrics(text), maxIndentDepth: indentation.maxDepth };
  const issues: CodeIssue[] = [];

  for (const line of indentation.mixedLines) {
    issues.push({
      id: `indent_mixed_${line}`,
      line,
      severity: 'warning',
      message: 'Line mixes tabs and spaces for indentation',
      rule: 'indent-consistency',
    });
  }
  for (const entry of indentation.irregularLines.slice(0, IRREGULAR_INFO_CAP)) {
    issues.push({
      id: `indent_irregular_${entry.line}`,
      line: entry.line,
      severity: 'info',
      message: `Irregular indentation (${entry.spaces} spaces, expected ${entry.expected})`,
      rule: 'indent-level',
    });
  }
  issues.push(...checkDelimiters(text));

  const lang = (language ?? 'text').toLowerCase();
  if (lang.includes('pascal') || lang.includes('delphi')) {
    issues.push(...checkPascalBlocks(text));
  } else if (lang === 'json' && text.trim() !== '') {
    const parsed = parseJson(text);
    if (!parsed.ok) {
      issues.push({
        id: 'json_syntax_error',
        line: parsed.line,
        severity: 'error',
        message: `Invalid JSON syntax: ${parsed.message}`,
        rule: 'json-schema',
      });
    }
  }

  // Stable sort by line; unclosed-bracket errors of one line were produced innermost first already.
  const sorted = issues.map((issue, order) => ({ issue, order }));
  sorted.sort((a, b) => a.issue.line - b.issue.line || a.order - b.order);
  const ordered = sorted.map((s) => s.issue);
  return {
    valid: !ordered.some((i) => i.severity === 'error'),
    issues: ordered,
    indentation,
    metrics,
    language,
  };
}
