// A command line split into words as a POSIX shell splits it, so a pasted cURL command reads the way
// the shell would have passed it to curl.

export class CurlParseError extends Error {}

const ANSI_ESCAPES: Record<string, string> = {
  a: '\x07',
  b: '\b',
  e: '\x1b',
  E: '\x1b',
  f: '\f',
  n: '\n',
  r: '\r',
  t: '\t',
  v: '\v',
  '\\': '\\',
  "'": "'",
  '"': '"',
  '?': '?',
};

/**
 * Splits a command into words as a POSIX shell does: blanks separate words; '…' is literal;
 * "…" honours \\ \" \$ \` and backslash-newline; $'…' takes C escapes; a backslash outside quotes
 * keeps the next character, and backslash-newline (LF or CRLF) joins lines. Unbalanced quotes throw.
 */
export function shellWords(text: string): string[] {
  const words: string[] = [];
  let word = '';
  let inWord = false;
  let i = 0;
  const n = text.length;
  const isNewlineAt = (at: number) => text[at] === '\n' || (text[at] === '\r' && text[at + 1] === '\n');
  const newlineLength = (at: number) => (text[at] === '\r' ? 2 : 1);

  while (i < n) {
    const c = text[i];
    if (c === ' ' || c === '\t' || c === '\n' || c === '\r') {
      if (inWord) {
        words.push(word);
        word = '';
        inWord = false;
      }
      i++;
      continue;
    }
    if (c === '\\') {
      if (i + 1 >= n) {
        i++;
        continue;
      } // a lone trailing backslash
      if (isNewlineAt(i + 1)) {
        i += 1 + newlineLength(i + 1);
        continue;
      } // line continuation
      word += text[i + 1];
      inWord = true;
      i += 2;
      continue;
    }
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0)
        throw new CurlParseError(`Unbalanced quotes: the single quote at character ${i + 1} is never closed`);
      word += text.slice(i + 1, end);
      inWord = true;
      i = end + 1;
      continue;
    }
    if (c === '$' && text[i + 1] === "'") {
      let j = i + 2;
      let closed = false;
      while (j < n) {
        const d = text[j];
        if (d === "'") {
          closed = true;
          j++;
          break;
        }
        if (d === '\\' && j + 1 < n) {
          const e = text[j + 1];
          if (e in ANSI_ESCAPES) {
            word += ANSI_ESCAPES[e];
            j += 2;
            continue;
          }
          if (e === 'x') {
            const hex = /^[0-9a-fA-F]{1,2}/.exec(text.slice(j + 2))?.[0];
            if (hex) {
              word += String.fromCharCode(parseInt(hex, 16));
              j += 2 + hex.length;
              continue;
            }
          }
          if (e === 'u' || e === 'U') {
            const hex = (e === 'u' ? /^[0-9a-fA-F]{1,4}/ : /^[0-9a-fA-F]{1,8}/).exec(text.slice(j + 2))?.[0];
            if (hex) {
              word += String.fromCodePoint(parseInt(hex, 16));
              j += 2 + hex.length;
              continue;
            }
          }
          if (/[0-7]/.test(e)) {
            const oct = /^[0-7]{1,3}/.exec(text.slice(j + 1))![0];
            word += String.fromCharCode(parseInt(oct, 8));
            j += 1 + oct.length;
            continue;
          }
          word += d + e; // unknown escape: kept as written
          j += 2;
          continue;
        }
        word += d;
        j++;
      }
      if (!closed) throw new CurlParseError(`Unbalanced quotes: the $' at character ${i + 1} is never closed`);
      inWord = true;
      i = j;
      continue;
    }
    if (c === '"') {
      let j = i + 1;
      let closed = false;
      while (j < n) {
        const d = text[j];
        if (d === '"') {
          closed = true;
          j++;
          break;
        }
        if (d === '\\' && j + 1 < n) {
          if (isNewlineAt(j + 1)) {
            j += 1 + newlineLength(j + 1);
            continue;
          }
          const e = text[j + 1];
          if (e === '\\' || e === '"' || e === '$' || e === '`') {
            word += e;
            j += 2;
            continue;
          }
          word += d; // other backslashes stay literal inside double quotes
          j++;
          continue;
        }
        word += d;
        j++;
      }
      if (!closed)
        throw new CurlParseError(`Unbalanced quotes: the double quote at character ${i + 1} is never closed`);
      inWord = true;
      i = j;
      continue;
    }
    word += c;
    inWord = true;
    i++;
  }
  if (inWord) words.push(word);
  return words;
}
