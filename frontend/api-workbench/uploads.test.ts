import { describe, expect, test } from 'vitest';
import { toCurl, type CurlSource } from './curlExport';
import { parseCurl } from './curlImport';
import type { FormDataRow } from './model';
import { buildExecuteRequest, buildSnapshot, type WorkingRequest } from './runner';
import { shellWords } from './shellWords';
import { MAX_UPLOAD_BYTES, UploadError, bytesToBase64, holdFile, heldBase64, releaseFile } from './uploads';

const env = { id: 'e', name: 'Env', variables: [{ id: 'v', key: 'who', value: "O'Brien", enabled: true }] };
const bytes = new Uint8Array([0x50, 0x4e, 0x47, 0x00, 0xff, 0x0d, 0x0a]);

function working(patch: Partial<WorkingRequest>): WorkingRequest {
  return {
    name: 'Upload',
    method: 'POST',
    url: 'http://127.0.0.1:1/echo',
    headers: [],
    params: [],
    bodyType: 'form-data',
    body: 'unused',
    auth: { type: 'none' },
    timeoutMs: 30000,
    insecureSSL: false,
    followRedirects: true,
    ...patch,
  };
}

describe('files held in page memory', () => {
  test('bytes go out as Base64; a file above the limit is refused; a released or unknown file asks to pick again', () => {
    expect(bytesToBase64(bytes)).toBe('UE5HAP8NCg==');
    expect(bytesToBase64(new Uint8Array(0))).toBe('');
    const big = new Uint8Array(100_000).fill(7);
    expect(atob(bytesToBase64(big)).length).toBe(100_000);
    const ref = holdFile('pic.png', 'image/png', bytes);
    expect(ref).toMatchObject({ fileName: 'pic.png', contentType: 'image/png', size: 7 });
    expect(heldBase64(ref, 'x')).toBe('UE5HAP8NCg==');
    expect(() => holdFile('huge.bin', '', new Uint8Array(MAX_UPLOAD_BYTES + 1))).toThrow(
      'larger than the upload limit of 10 MB',
    );
    expect(holdFile('edge.bin', '', new Uint8Array(MAX_UPLOAD_BYTES)).size).toBe(MAX_UPLOAD_BYTES);
    releaseFile(ref);
    expect(() => heldBase64(ref, 'part "upload"')).toThrow(UploadError);
    expect(() => heldBase64(undefined, 'the binary body')).toThrow('Pick the file of the binary body again');
  });
});

describe('form-data and binary requests', () => {
  const file = holdFile('pic one.png', 'image/png', bytes);
  const rows: FormDataRow[] = [
    { id: 'f1', key: ' title ', value: 'by {{who}}', enabled: true, type: 'text' },
    { id: 'f2', key: 'off', value: 'x', enabled: false, type: 'text' },
    { id: 'f3', key: '  ', value: 'blank key', enabled: true, type: 'text' },
    { id: 'f4', key: 'upload', value: '', enabled: true, type: 'file', file },
  ];

  test.each([
    ['POST', true],
    ['GET', false],
    ['HEAD', false],
  ])('%s: parts are sent only with a body-carrying method', (method, sent) => {
    const request = buildExecuteRequest(working({ method, formData: rows }), env);
    expect(request.body).toBeUndefined();
    if (!sent) {
      expect(request.formData).toBeUndefined();
      return;
    }
    expect(request.formData).toEqual([
      { key: 'title', type: 'text', value: "by O'Brien" },
      { key: 'upload', type: 'file', fileName: 'pic one.png', contentType: 'image/png', contentBase64: 'UE5HAP8NCg==' },
    ]);
  });

  test('a binary body carries the file and its type; snapshots keep only the references', () => {
    const request = buildExecuteRequest(working({ bodyType: 'binary', binaryFile: file, method: 'PUT' }), env);
    expect(request).toMatchObject({ bodyType: 'binary', bodyBase64: 'UE5HAP8NCg==', contentType: 'image/png' });
    expect(request.body).toBeUndefined();
    const snapshot = buildSnapshot(working({ formData: rows, binaryFile: file }), env, 1);
    expect(JSON.stringify(snapshot)).not.toContain('UE5HAP8NCg==');
    expect(snapshot.formData?.[3].file?.fileName).toBe('pic one.png');
  });

  const source = (patch: Partial<CurlSource>): CurlSource => ({
    method: 'POST',
    url: 'http://h/up',
    headers: [],
    bodyType: 'form-data',
    body: 'ignored',
    auth: { type: 'none' },
    ...patch,
  });
  test.each<[string, Partial<CurlSource>, string[]]>([
    [
      'text and file parts',
      { formData: rows },
      ['--form-string', "title=by O'Brien", '--form', 'upload=@"pic one.png";type=image/png'],
    ],
    [
      'text that looks like a file stays text',
      { formData: [{ id: 'a', key: 'k', value: '@/etc/passwd', enabled: true, type: 'text' }] },
      ['--form-string', 'k=@/etc/passwd'],
    ],
    [
      'a quote in a file name',
      {
        formData: [
          {
            id: 'a',
            key: 'f',
            value: '',
            enabled: true,
            type: 'file',
            file: { ...file, fileName: 'a"b.txt', contentType: '' },
          },
        ],
      },
      ['--form', 'f=@"a\\"b.txt"'],
    ],
    ['binary', { bodyType: 'binary', binaryFile: file }, ['--data-binary', '@pic one.png']],
    ['binary without a file', { bodyType: 'binary' }, []],
    ['GET drops the parts', { method: 'GET', formData: rows }, []],
  ])('cURL export: %s', (_name, patch, expected) => {
    const command = toCurl(source(patch), env);
    const words = shellWords(command.replace(/ \\\n {2}/g, ' '));
    expect(words.slice(0, 5)).toEqual(['curl', '--location', '--request', patch.method ?? 'POST', 'http://h/up']);
    expect(words.slice(5)).toEqual(expected);
    expect(command).not.toContain('--data-raw');
    // The command still imports (its form parts are options the import skips with their values).
    expect(parseCurl(command).url).toBe('http://h/up');
  });
});
