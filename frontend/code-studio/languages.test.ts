import { describe, expect, test } from 'vitest';
import { CODE_LANGUAGES, detectLanguage, languageLabel, primaryExtension } from './languages';
import { hasLanguageSupport, languageExtensions } from './editorSupport';
import { runDiagnostics } from './analysers';
import { PASCAL_SAMPLE } from './samples';

describe('language catalogue', () => {
  test('holds 40 unique lower-case ids in the fixed order, each with a colour and a sample ending in a line break', () => {
    expect(CODE_LANGUAGES).toHaveLength(40);
    expect(CODE_LANGUAGES.slice(0, 3).map((l) => l.id)).toEqual(['pascal', 'sql', 'java']);
    expect(CODE_LANGUAGES[39].id).toBe('text');
    expect(new Set(CODE_LANGUAGES.map((l) => l.id)).size).toBe(40);
    for (const l of CODE_LANGUAGES) {
      expect(l.id).toBe(l.id.toLowerCase());
      expect(l.iconColor).toMatch(/^#[0-9a-f]{6}$/);
      expect(l.sampleCode.endsWith('\n')).toBe(true);
      expect(l.sampleCode.length).toBeGreaterThan(20);
    }
    expect(languageLabel(CODE_LANGUAGES[0])).toBe('Pascal / Delphi (.pas, .pp, .dpr, .lpr)');
  });

  test('the Pascal sample is a 48-line program that the analysers find nothing wrong with', () => {
    expect(PASCAL_SAMPLE.split('\n')).toHaveLength(49); // 48 lines and the final line break
    expect(PASCAL_SAMPLE).toMatch(/^program EvaluatorDemo;/);
    expect(PASCAL_SAMPLE.trimEnd().endsWith('end.')).toBe(true);
    const d = runDiagnostics(PASCAL_SAMPLE, 'pascal');
    expect(d.issues).toEqual([]);
    expect(d.indentation.dominantStyle).toBe('2-spaces');
  });

  test.each([
    ['', 'text'],
    ['README', 'text'],
    ['Makefile', 'text'],
    ['CMakeLists.txt', 'cmake'],
    ['Rakefile', 'ruby'],
    ['Gemfile', 'ruby'],
    ['Jenkinsfile', 'groovy'],
    ['Gemfile.lock', 'text'],
    ['MAIN.H', 'c'],
    ['analysis.r', 'r'],
    ['analysis.R', 'r'],
    ['FINANCIAL.CBL', 'cobol'],
    ['x.cpp', 'cpp'],
    ['x.kts', 'kotlin'],
    ['x.scss', 'css'],
    ['x.json', 'json'],
    ['x.tsx', 'typescript'],
    ['.env', 'text'],
    ['site.conf', 'nginx'],
    ['boot.s', 'gas'],
    ['Dockerfile', 'dockerfile'],
    ['prod.Dockerfile', 'dockerfile'],
    ['myDockerfile', 'dockerfile'],
    ['query.sql', 'sql'],
    ['a.jsonc', 'json'],
  ])('detectLanguage(%j) → %s', (name, id) => {
    expect(detectLanguage(name)).toBe(id);
  });

  test('primary extensions: whole-file-name entries fall back to their dot extension, unknown ids to .txt', () => {
    expect(primaryExtension('python')).toBe('.py');
    expect(primaryExtension('dockerfile')).toBe('.dockerfile');
    expect(primaryExtension('cmake')).toBe('.cmake');
    expect(primaryExtension('php')).toBe('.txt');
  });

  test('editor support: every catalogue language but plain text has a loader, ids are lower-cased, unknown ids give none', async () => {
    for (const l of CODE_LANGUAGES) expect(hasLanguageSupport(l.id)).toBe(l.id !== 'text');
    expect((await languageExtensions('Python')).length).toBe(1);
    expect(await languageExtensions('php')).toEqual([]);
    expect(await languageExtensions('text')).toEqual([]);
    expect((await languageExtensions('pascal')).length).toBe(1);
    expect((await languageExtensions('gas')).length).toBe(1);
  });
});
