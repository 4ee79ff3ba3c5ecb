// The query editor's "Format": keyword case, one clause a line, AND/OR/ON on indented lines.
// Strings, quoted names and comments are set aside first (through the shared lexer) and put back
// unchanged, so no keyword inside them is touched and a comment can never become a live line.
import { sqlFamilyOf, tokenizeSql } from './lexer';

/** Completion keywords, also the words whose case the formatter sets. */
export const SqlKeywords: readonly string[] = [
  'SELECT',
  'FROM',
  'WHERE',
  'AND',
  'OR',
  'NOT',
  'IN',
  'LIKE',
  'BETWEEN',
  'IS NULL',
  'IS NOT NULL',
  'INSERT INTO',
  'VALUES',
  'UPDATE',
  'SET',
  'DELETE FROM',
  'JOIN',
  'LEFT JOIN',
  'RIGHT JOIN',
  'INNER JOIN',
  'CROSS JOIN',
  'ON',
  'GROUP BY',
  'ORDER BY',
  'HAVING',
  'LIMIT',
  'OFFSET',
  'UNION',
  'UNION ALL',
  'CREATE TABLE',
  'ALTER TABLE',
  'DROP TABLE',
  'TRUNCATE TABLE',
  'SHOW DATABASES',
  'SHOW TABLES',
  'DESCRIBE',
  'EXPLAIN',
  'DISTINCT',
  'ALL',
  'AS',
  'CASE',
  'WHEN',
  'THEN',
  'ELSE',
  'END',
  'COUNT',
  'SUM',
  'AVG',
  'MIN',
  'MAX',
  'NOW()',
  'CONCAT',
  'COALESCE',
  'IFNULL',
  'DATE_FORMAT',
  'PRIMARY KEY',
  'FOREIGN KEY',
  'REFERENCES',
  'AUTO_INCREMENT',
  'DEFAULT',
  'ENGINE=InnoDB',
];

/** Words that start a line of their own. */
export const SqlClauseBreaks: readonly string[] = [
  'SELECT',
  'FROM',
  'WHERE',
  'GROUP BY',
  'HAVING',
  'ORDER BY',
  'LIMIT',
  'OFFSET',
  'UNION ALL',
  'UNION',
  'LEFT JOIN',
  'RIGHT JOIN',
  'INNER JOIN',
  'CROSS JOIN',
  'JOIN',
  'SET',
  'VALUES',
  'INSERT INTO',
  'UPDATE',
  'DELETE FROM',
];

// Placeholders use private-use characters, which the skeleton can never hold on its own
// (any such character in the text is itself set aside).
const OPEN = '\uE000';
const CLOSE = '\uE001';
const W = '\\p{L}\\p{N}_$'; // characters of a word
const before = `(?<![${W}])`;
const after = `(?![${W}])`;

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const wordPattern = (word: string) => word.split(' ').map(escapeRe).join(' ');

export function formatSql(text: string, engineType?: string | null): string {
  if (!text || !text.trim()) return '';
  const source = text.trim();

  const kept: string[] = [];
  let skeleton = '';
  for (const token of tokenizeSql(source, sqlFamilyOf(engineType))) {
    const inert =
      token.kind === 'string' ||
      token.kind === 'quoted-ident' ||
      token.kind === 'dollar-string' ||
      token.kind === 'line-comment' ||
      token.kind === 'block-comment' ||
      token.kind === 'exec-comment' ||
      /[\uE000-\uE001]/.test(token.text);
    if (inert) {
      skeleton += `${OPEN}${kept.length}${CLOSE}`;
      kept.push(token.text);
    } else skeleton += token.text;
  }

  for (const keyword of SqlKeywords) {
    const word = keyword === 'NOW()' ? 'NOW' : keyword;
    skeleton = skeleton.replace(new RegExp(`${before}${wordPattern(word)}${after}`, 'giu'), word);
  }

  for (const clause of SqlClauseBreaks) {
    let guard = '';
    if (clause === 'JOIN') guard = `(?<!${before}(?:LEFT|RIGHT|INNER|CROSS) )`;
    if (clause === 'FROM') guard = `(?<!${before}DELETE )`;
    const re = new RegExp(`\\s*${guard}${before}(${wordPattern(clause)})${after}\\s*`, 'giu');
    skeleton = skeleton.replace(re, (_m, word: string) => `\n${word} `);
  }

  for (const word of ['AND', 'OR', 'ON']) {
    const re = new RegExp(`\\s*${before}(${word})${after}\\s*`, 'giu');
    skeleton = skeleton.replace(re, (_m, w: string) => `\n  ${w} `);
  }

  const lines = skeleton
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line.length > 0)
    .map((line) => {
      const upper = line.toUpperCase();
      return SqlClauseBreaks.some((clause) => upper.startsWith(clause)) ? line : `  ${line}`;
    });

  const placeholder = new RegExp(`${OPEN}(\\d+)${CLOSE}`, 'g');
  return lines.join('\n').replace(placeholder, (_m, n: string) => kept[Number(n)]);
}
