import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { backendApi } from '../core';
import ApiClient from './ApiClient';
import { graphqlRequest, reduceSchema } from './GraphQLClient';
import { closeNotice, prettyPayload, utf8Size } from './WebSocketClient';

beforeEach(() => {
  localStorage.clear();
});

async function flush() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

describe('REST tab', () => {
  test('the request bar says when certificate checks are off, and the flag goes with the request', async () => {
    const send = vi
      .spyOn(backendApi, 'executeHttpRequest')
      .mockResolvedValue({ success: true, status: 200, statusText: 'OK', body: '{}' });
    render(<ApiClient onShowNotification={() => undefined} />);
    expect(screen.queryByTestId('api-insecure-badge')).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'settings' }));
    fireEvent.click(screen.getByLabelText('Disable SSL certificate verification (Insecure)'));
    expect(screen.getByTestId('api-insecure-badge')).toHaveTextContent('SSL verification off');
    fireEvent.keyDown(screen.getByLabelText('URL'), { key: 'Enter', ctrlKey: true });
    await flush();
    expect(send).toHaveBeenCalledWith(
      expect.objectContaining({ insecureSSL: true, timeoutMs: 30000, followRedirects: true }),
    );
  });

  test('a call that throws is shown and recorded as a client failure', async () => {
    vi.spyOn(backendApi, 'executeHttpRequest').mockRejectedValue(new Error(''));
    render(<ApiClient onShowNotification={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: /Send/ }));
    await flush();
    expect(screen.getByTestId('api-response-error')).toHaveTextContent('Request dispatch failed');
    expect(screen.getByTestId('api-response-status')).toHaveTextContent('Error');
    fireEvent.click(screen.getByRole('tab', { name: 'history' }));
    expect(within(screen.getByTestId('api-history')).getByText('ERR')).toBeInTheDocument();
  });

  test('a blank URL is refused before anything is sent', () => {
    const send = vi.spyOn(backendApi, 'executeHttpRequest');
    const notify = vi.fn();
    render(<ApiClient onShowNotification={notify} />);
    fireEvent.change(screen.getByLabelText('URL'), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: /Send/ }));
    expect(notify).toHaveBeenCalledWith('Please enter a target URL', 'error');
    expect(send).not.toHaveBeenCalled();
  });
});

describe('a very large response', () => {
  // 3 million characters of JSON: past the pretty-printing bound and the drawing bound alike.
  const body = `[${Array.from({ length: 300_000 }, (_, i) => String(i % 1000).padStart(8, '0')).join(',')}]`;

  test('draws a bounded preview with a notice, keeps history small, and saves the whole body', async () => {
    vi.spyOn(backendApi, 'executeHttpRequest').mockResolvedValue({
      success: true,
      status: 200,
      statusText: 'OK',
      body,
      contentType: 'application/json',
      sizeBytes: body.length,
    });
    const written: unknown[] = [];
    const picker = vi.fn(async () => ({
      createWritable: async () => ({ write: async (d: unknown) => void written.push(d), close: async () => undefined }),
    }));
    Object.assign(window, { showSaveFilePicker: picker });
    const notify = vi.fn();
    try {
      render(<ApiClient onShowNotification={notify} />);
      fireEvent.click(screen.getByRole('button', { name: /Send/ }));
      await flush();
      const pre = document.getElementById('api-response-body-pre')!;
      expect(pre.textContent!.length).toBe(200_000);
      expect(body.startsWith(pre.textContent!)).toBe(true);
      expect(screen.getByTestId('api-response-preview-notice')).toHaveTextContent(
        `showing the first 200,000 of ${body.length.toLocaleString()} characters`,
      );
      fireEvent.click(screen.getByRole('button', { name: 'raw' }));
      expect(document.getElementById('api-response-body-pre')!.textContent!.length).toBe(200_000);

      fireEvent.click(screen.getByRole('button', { name: /Save Full Body/ }));
      await flush();
      expect(picker).toHaveBeenCalledWith(expect.objectContaining({ suggestedName: 'response.json' }));
      expect(written).toHaveLength(1);
      expect(String(written[0] instanceof Blob ? await written[0].text() : written[0])).toBe(body);

      const history = JSON.parse(localStorage.getItem('zorvasql_api_history') ?? '[]');
      expect(history).toHaveLength(1);
      expect(history[0].response.body).toHaveLength(100_000);
      expect(history[0].response.bodyTruncated).toBe(true);
    } finally {
      delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker;
    }
  });
});

describe('a reply that is not UTF-8 text', () => {
  const bytes = Uint8Array.from({ length: 300_000 }, (_, i) => i % 251);
  const base64 = btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));

  test('a binary one says so, saves its bytes as received, and history keeps no copy of them', async () => {
    vi.spyOn(backendApi, 'executeHttpRequest').mockResolvedValue({
      success: true,
      status: 200,
      statusText: 'OK',
      body: '\u0000\u0001\ufffd',
      bodyBase64: base64,
      bodyBinary: true,
      contentType: 'application/octet-stream',
      sizeBytes: bytes.length,
    });
    const written: unknown[] = [];
    const picker = vi.fn(async () => ({
      createWritable: async () => ({ write: async (d: unknown) => void written.push(d), close: async () => undefined }),
    }));
    Object.assign(window, { showSaveFilePicker: picker });
    try {
      render(<ApiClient onShowNotification={() => undefined} />);
      fireEvent.click(screen.getByRole('button', { name: /Send/ }));
      await flush();
      expect(screen.getByTestId('api-response-preview-notice')).toHaveTextContent(
        'The response is binary (300,000 bytes)',
      );
      fireEvent.click(screen.getByRole('button', { name: /Save Full Body/ }));
      await flush();
      expect(picker).toHaveBeenCalledWith(expect.objectContaining({ suggestedName: 'response.bin' }));
      expect(written).toHaveLength(1);
      expect(written[0]).toEqual(bytes);
      const history = JSON.parse(localStorage.getItem('zorvasql_api_history') ?? '[]');
      expect(history[0].response.bodyBase64).toBeUndefined();
      expect(history[0].response.bodyTruncated).toBe(true);
    } finally {
      delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker;
    }
  });

  test('a Latin-1 one shows its decoded text; history keeps its few bytes', async () => {
    vi.spyOn(backendApi, 'executeHttpRequest').mockResolvedValue({
      success: true,
      status: 200,
      statusText: 'OK',
      body: 'Grüße',
      bodyBase64: btoa('Gr\xfc\xdfe'),
      contentType: 'text/plain; charset=iso-8859-1',
      sizeBytes: 5,
    });
    render(<ApiClient onShowNotification={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: /Send/ }));
    await flush();
    expect(document.getElementById('api-response-body-pre')).toHaveTextContent('Grüße');
    expect(screen.queryByTestId('api-response-preview-notice')).toBeNull();
    const history = JSON.parse(localStorage.getItem('zorvasql_api_history') ?? '[]');
    expect(history[0].response.bodyBase64).toBe(btoa('Gr\xfc\xdfe'));
  });
});

describe('GraphQL and WebSocket helpers', () => {
  test('the execute request: blank variables are {}, header members win, bad JSON names its tab', () => {
    const r = graphqlRequest(
      ' http://h/graphql ',
      '{ a }',
      '  ',
      '{"Content-Type": "application/graphql+json", "Authorization": "Bearer x"}',
    );
    expect(r).toEqual({
      method: 'POST',
      url: 'http://h/graphql',
      headers: { 'Content-Type': 'application/graphql+json', Authorization: 'Bearer x' },
      queryParams: {},
      bodyType: 'json',
      body: '{"query":"{ a }","variables":{}}',
      authType: 'none',
      timeoutMs: 30000,
    });
    expect(graphqlRequest('http://h', '{ a }', '{x}', '')).toMatch(/^Invalid JSON in Variables tab: /);
    expect(graphqlRequest('http://h', '{ a }', '', '[')).toMatch(/^Invalid JSON in Headers tab: /);
  });

  test("introspection keeps the schema's own types in order; no data gives none; a nameless type fails", () => {
    const body = JSON.stringify({
      data: {
        __schema: {
          types: [
            { name: 'Query', kind: 'OBJECT' },
            { name: '__Type', kind: 'OBJECT' },
            { name: 'User', kind: 'OBJECT' },
          ],
        },
      },
    });
    expect(reduceSchema(body).map((t) => t.name)).toEqual(['Query', 'User']);
    expect(reduceSchema('{"errors":[]}')).toEqual([]);
    expect(() => reduceSchema('{"data":{"__schema":{"types":[{"kind":"SCALAR"}]}}}')).toThrow();
    expect(() => reduceSchema('<html>')).toThrow();
  });

  test('stream texts', () => {
    expect(closeNotice(1000, '')).toBe('[System] Connection closed (code 1000: Normal)');
    expect(closeNotice(4001, 'bye')).toBe('[System] Connection closed (code 4001: bye)');
    expect(utf8Size('héllo')).toBe(6);
    expect(prettyPayload('{"a":1}')).toBe('{\n  "a": 1\n}');
    expect(prettyPayload('plain')).toBe('plain');
  });
});
