// Records shared by Code Studio's analysers, formatter, runner, session and tab.

export type LogType = 'log' | 'warn' | 'error' | 'info';

export interface LogEntry {
  type: LogType;
  text: string;
}

/** The outcome of one script run or JSON validation. */
export interface CodeRunResult {
  logs: LogEntry[];
  /** The returned or parsed value; absent when nothing was returned or the run failed; null after a failed validation. */
  result?: unknown;
  error?: string;
  timeMs: number;
}

export type IssueSeverity = 'error' | 'warning' | 'info';
export type IssueRule =
  | 'indent-consistency'
  | 'indent-level'
  | 'delimiter-matching'
  | 'quote-matching'
  | 'pascal-block-matching'
  | 'json-schema';

export interface CodeIssue {
  id: string;
  line: number;
  column?: number;
  severity: IssueSeverity;
  message: string;
  rule: IssueRule;
  snippet?: string;
}

export type IndentStyleName = 'none' | 'mixed' | 'tabs' | '4-spaces' | '2-spaces';

export interface IrregularLine {
  line: number;
  spaces: number;
  expected: string;
}

export interface IndentationReport {
  dominantStyle: IndentStyleName;
  indentUnit: number;
  totalIndentedLines: number;
  tabCount: number;
  spaceCount: number;
  mixedLines: number[];
  irregularLines: IrregularLine[];
  maxDepth: number;
}

export interface CodeMetrics {
  totalLines: number;
  codeLines: number;
  commentLines: number;
  emptyLines: number;
  characters: number;
  words: number;
  bytes: number;
  maxLineLength: number;
  maxIndentDepth: number;
}

export interface CodeDiagnostics {
  valid: boolean;
  issues: CodeIssue[];
  indentation: IndentationReport;
  metrics: CodeMetrics;
  language: string;
}

/** Re-indent styles. */
export type IndentStyle = '2spaces' | '4spaces' | 'tabs';
