// Records of the HTTP workbench's REST mode, the fresh working request and the seeds.
import type { ApiExecuteResponse } from './deps';

/** How the workbench tells the user of an outcome. */
export type Notify = (message: string, kind: 'success' | 'error' | 'info') => void;

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE' | 'HEAD' | 'OPTIONS';
export const HTTP_METHODS: HttpMethod[] = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'];
export type BodyType = 'none' | 'json' | 'x-www-form-urlencoded' | 'raw' | 'form-data' | 'binary';
export const BODY_TYPES: BodyType[] = ['none', 'json', 'x-www-form-urlencoded', 'raw', 'form-data', 'binary'];

export interface KeyValueRow {
  id: string;
  key: string;
  value: string;
  enabled: boolean;
}

/** A file picked for an upload: its bytes stay in page memory (uploads.ts), the records keep only this. */
export interface UploadRef {
  fileId: string;
  fileName: string;
  contentType: string;
  size: number;
}

/** One part of a multipart/form-data body: text, or a picked file. */
export interface FormDataRow {
  id: string;
  key: string;
  value: string;
  enabled: boolean;
  type: 'text' | 'file';
  file?: UploadRef;
}

export interface ApiAuth {
  type: 'none' | 'bearer' | 'basic' | 'apikey' | string;
  bearerToken?: string;
  basicUser?: string;
  basicPass?: string;
  apiKeyHeader?: string;
  apiKeyValue?: string;
  apiKeyType?: string;
}

export interface ApiRequest {
  id: string;
  name: string;
  method: string;
  url: string;
  headers: KeyValueRow[];
  params: KeyValueRow[];
  bodyType: BodyType | string;
  body: string;
  /** The parts of a form-data body. */
  formData?: FormDataRow[];
  /** The file of a binary body. */
  binaryFile?: UploadRef;
  auth: ApiAuth;
  timeoutMs?: number;
  insecureSSL?: boolean;
  followRedirects?: boolean;
  collectionId?: string;
  createdAt: number;
}

export interface ApiCollection {
  id: string;
  name: string;
  description: string;
  requests: ApiRequest[];
}

export interface ApiVariable {
  id: string;
  key: string;
  value: string;
  enabled: boolean;
}

export interface ApiEnvironment {
  id: string;
  name: string;
  variables: ApiVariable[];
}

/** The reply of the service's HTTP executor, or the failure record made when the call throws. */
export type ApiResponseRecord = ApiExecuteResponse & {
  success: boolean;
  /** Set on a history entry whose body was kept only in part (the first characters). */
  bodyTruncated?: boolean;
};

export interface ApiHistoryEntry {
  id: string;
  request: ApiRequest;
  response: ApiResponseRecord;
  timestamp: number;
}

/** The public placeholder REST service that the seeds and a fresh tab point at. */
export const PLACEHOLDER_API_BASE = 'https://jsonplaceholder.typicode.com';
export const PLACEHOLDER_API_NAME = 'JSONPlaceholder';
/** The public echo endpoint the WebSocket console starts with. */
export const DEFAULT_WEBSOCKET_URL = 'wss://echo.websocket.org';
/** The public GraphQL demo service the GraphQL client starts with. */
export const DEFAULT_GRAPHQL_ENDPOINT = 'https://countries.trevorblades.com/graphql';
/** Example base URL of a new environment's `baseUrl` variable. */
export const EXAMPLE_ENV_BASE_URL = 'https://api.example.com/v1';

/** Random base-36 characters: lower-case letters and digits. */
export function base36(count: number): string {
  let out = '';
  while (out.length < count) out += Math.random().toString(36).slice(2);
  return out.slice(0, count);
}

/** The editor's settings with their fresh values. */
export const DEFAULT_SETTINGS = { timeoutMs: 30000, insecureSSL: false, followRedirects: true };

/** The working request of a fresh tab (without an id, as the editor holds it). */
export function freshWorkingRequest(): Omit<ApiRequest, 'id' | 'createdAt'> {
  return {
    name: 'New Request',
    method: 'GET',
    url: `${PLACEHOLDER_API_BASE}/users`,
    params: [{ id: 'p1', key: '_limit', value: '5', enabled: true }],
    headers: [{ id: 'h1', key: 'Accept', value: 'application/json', enabled: true }],
    bodyType: 'none',
    body: '{\n  \n}',
    auth: { type: 'none' },
    ...DEFAULT_SETTINGS,
  };
}

/** The working request from a tab's initial request: missing fields and empty texts take fresh values. */
export function workingRequestFrom(initial: unknown): Omit<ApiRequest, 'id' | 'createdAt'> {
  const fresh = freshWorkingRequest();
  if (!initial || typeof initial !== 'object') return fresh;
  const i = initial as Partial<ApiRequest>;
  const text = (v: unknown, fallback: string) => (typeof v === 'string' && v !== '' ? v : fallback);
  return {
    name: text(i.name, fresh.name),
    method: text(i.method, fresh.method),
    url: text(i.url, fresh.url),
    params: Array.isArray(i.params) ? i.params : fresh.params,
    headers: Array.isArray(i.headers) ? i.headers : fresh.headers,
    bodyType: text(i.bodyType, fresh.bodyType),
    body: text(i.body, fresh.body),
    auth: i.auth && typeof i.auth === 'object' ? i.auth : fresh.auth,
    ...DEFAULT_SETTINGS,
  };
}

export function seedCollections(startedAt: number): ApiCollection[] {
  return [
    {
      id: 'col_starter',
      name: 'Quick Samples',
      description: 'Sample API endpoints for testing',
      requests: [
        {
          id: 'req_sample_get',
          name: `Get Users (${PLACEHOLDER_API_NAME})`,
          method: 'GET',
          url: `${PLACEHOLDER_API_BASE}/users`,
          headers: [{ id: 'h1', key: 'Accept', value: 'application/json', enabled: true }],
          params: [{ id: 'p1', key: '_limit', value: '5', enabled: true }],
          bodyType: 'none',
          body: '',
          auth: { type: 'none' },
          timeoutMs: 15000,
          createdAt: startedAt,
        },
        {
          id: 'req_sample_post',
          name: `Create Post (${PLACEHOLDER_API_NAME})`,
          method: 'POST',
          url: `${PLACEHOLDER_API_BASE}/posts`,
          headers: [{ id: 'h1', key: 'Content-Type', value: 'application/json', enabled: true }],
          params: [],
          bodyType: 'json',
          body: JSON.stringify({ title: 'foo', body: 'bar', userId: 1 }, null, 2),
          auth: { type: 'none' },
          timeoutMs: 15000,
          createdAt: startedAt,
        },
      ],
    },
  ];
}

export function seedEnvironments(): ApiEnvironment[] {
  return [
    {
      id: 'env_dev',
      name: 'Local Dev',
      variables: [
        { id: 'v1', key: 'baseUrl', value: 'http://localhost:3000', enabled: true },
        { id: 'v2', key: 'apiKey', value: 'demo-env-code-9876', enabled: true },
      ],
    },
  ];
}
