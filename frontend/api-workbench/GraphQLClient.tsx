// GraphQL client: queries and mutations sent through the service's HTTP executor, and a schema
// explorer fed by introspection.
import { useMemo, useState } from 'react';
import { Check, Copy, Loader2 } from 'lucide-react';
import { backendApi, type ApiExecuteRequest } from './deps';
import { DEFAULT_GRAPHQL_ENDPOINT } from './model';
import { utf8Size } from './WebSocketClient';
import type { Notify } from './model';

export const SAMPLE_QUERY = `query GetCountries {
  countries(filter: { continent: { eq: "EU" } }) {
    code
    name
    capital
    currency
  }
}`;

export const INTROSPECTION_QUERY = `query IntrospectionQuery {
  __schema {
    types {
      name
      kind
      description
      fields {
        name
        description
        type {
          name
          kind
        }
      }
    }
  }
}`;

export interface SchemaType {
  name: string;
  kind: string;
  description?: string | null;
  fields?: { name: string; type?: { name?: string | null; kind?: string } }[] | null;
}

/** The execute request, or an error text naming the tab whose JSON does not parse. */
export function graphqlRequest(
  endpoint: string,
  query: string,
  variables: string,
  headers: string,
): ApiExecuteRequest | string {
  let vars: unknown = {};
  if (variables.trim()) {
    try {
      vars = JSON.parse(variables);
    } catch (err) {
      return `Invalid JSON in Variables tab: ${(err as Error).message}`;
    }
  }
  let extra: Record<string, string> = {};
  if (headers.trim()) {
    try {
      extra = JSON.parse(headers);
    } catch (err) {
      return `Invalid JSON in Headers tab: ${(err as Error).message}`;
    }
  }
  return {
    method: 'POST',
    url: endpoint.trim(),
    headers: { 'Content-Type': 'application/json', ...extra },
    queryParams: {},
    bodyType: 'json',
    body: JSON.stringify({ query, variables: vars }),
    authType: 'none',
    timeoutMs: 30000,
  };
}

/** The schema's own types (names not starting with "__"), in the reply's order. */
export function reduceSchema(body: string): SchemaType[] {
  const parsed = JSON.parse(body);
  const types: SchemaType[] = parsed?.data?.__schema?.types ?? [];
  return types.filter((t) => {
    if (typeof t.name !== 'string') throw new Error('a type has no name');
    return !t.name.startsWith('__');
  });
}

type Shown = unknown;
const shownText = (r: Shown) => (typeof r === 'string' ? r : JSON.stringify(r, null, 2));

export default function GraphQLClient(_props: { notify?: Notify }) {
  const [endpoint, setEndpoint] = useState(DEFAULT_GRAPHQL_ENDPOINT);
  const [query, setQuery] = useState(SAMPLE_QUERY);
  const [variables, setVariables] = useState('{\n  \n}');
  const [headers, setHeaders] = useState(JSON.stringify({ 'Content-Type': 'application/json' }, null, 2));
  const [tab, setTab] = useState<'query' | 'variables' | 'headers'>('query');
  const [running, setRunning] = useState(false);
  const [response, setResponse] = useState<Shown | null>(null);
  const [time, setTime] = useState(0);
  const [size, setSize] = useState(0);
  const [status, setStatus] = useState<number | null>(null);
  const [copied, setCopied] = useState(false);
  const [introspecting, setIntrospecting] = useState(false);
  const [types, setTypes] = useState<SchemaType[] | null>(null);
  const [typeSearch, setTypeSearch] = useState('');
  const [view, setView] = useState<'response' | 'schema'>('response');

  const execute = async () => {
    if (!endpoint.trim() || !query.trim()) return;
    setRunning(true);
    setResponse(null);
    setStatus(null);
    const request = graphqlRequest(endpoint, query, variables, headers);
    if (typeof request === 'string') {
      window.alert(request);
      setRunning(false);
      return;
    }
    const started = performance.now();
    try {
      const reply = await backendApi.executeHttpRequest(request);
      setTime(reply.timeMs || Math.round(performance.now() - started));
      setSize(reply.sizeBytes || (reply.body ? utf8Size(reply.body) : 0));
      setStatus(reply.status ?? 0);
      if (reply.body) {
        try {
          setResponse(JSON.parse(reply.body));
        } catch {
          setResponse(reply.body);
        }
      } else setResponse(reply.error || 'Empty response');
    } catch (err) {
      setTime(Math.round(performance.now() - started));
      setStatus(500);
      setResponse({ error: (err as Error).message });
    }
    setView('response');
    setRunning(false);
  };

  const introspect = async () => {
    if (!endpoint.trim()) return;
    setIntrospecting(true);
    try {
      const reply = await backendApi.executeHttpRequest({
        method: 'POST',
        url: endpoint.trim(),
        headers: { 'Content-Type': 'application/json' },
        queryParams: {},
        bodyType: 'json',
        body: JSON.stringify({ query: INTROSPECTION_QUERY }),
        authType: 'none',
        timeoutMs: 30000,
      });
      if (reply.body) {
        setTypes(reduceSchema(reply.body));
        setView('schema');
      }
    } catch (err) {
      window.alert(`Schema introspection failed: ${(err as Error).message}`);
    }
    setIntrospecting(false);
  };

  const shownTypes = useMemo(
    () => (types ?? []).filter((t) => !typeSearch || t.name.toLowerCase().includes(typeSearch.toLowerCase())),
    [types, typeSearch],
  );
  const field = 'rounded border border-[var(--border)] bg-transparent px-2 py-1';
  const rose = '#e11d48';
  const texts = {
    query: [query, setQuery, 'query MyQuery { ... }'],
    variables: [variables, setVariables, '{ "id": 1 }'],
    headers: [headers, setHeaders, '{ "Authorization": "Bearer ..." }'],
  } as const;
  const [text, setText, placeholder] = texts[tab];
  return (
    <div className="flex min-w-0 flex-1 flex-col gap-2 p-2 text-xs" data-testid="api-graphql">
      <div className="flex items-center gap-2">
        <strong style={{ color: rose }}>GraphQL</strong>
        <input
          aria-label="GraphQL endpoint"
          className={`${field} min-w-0 flex-1 font-mono`}
          placeholder="https://api.example.com/graphql"
          value={endpoint}
          onChange={(e) => setEndpoint(e.target.value)}
        />
        <button
          type="button"
          className="flex items-center gap-1 rounded px-3 py-1 text-white"
          style={{ background: rose }}
          disabled={running}
          onClick={() => void execute()}
        >
          {running && <Loader2 size={12} className="animate-spin" />}
          {running ? 'Running...' : 'Execute'}
        </button>
        <button
          type="button"
          className="flex items-center gap-1 rounded border border-[var(--border)] px-3 py-1"
          title="Fetch Schema Introspection"
          disabled={introspecting}
          onClick={() => void introspect()}
        >
          {introspecting && <Loader2 size={12} className="animate-spin" />}Introspect
        </button>
      </div>
      <div className="flex min-h-0 flex-1 gap-2">
        <div className="flex min-w-0 flex-1 flex-col">
          <div className="mb-1 flex gap-1">
            {(
              [
                ['query', 'Query / Mutation'],
                ['variables', 'Variables ($)'],
                ['headers', 'Headers'],
              ] as const
            ).map(([id, label]) => (
              <button
                key={id}
                type="button"
                className="rounded px-2 py-0.5"
                style={tab === id ? { background: rose, color: '#fff' } : undefined}
                onClick={() => setTab(id)}
              >
                {label}
              </button>
            ))}
          </div>
          <textarea
            aria-label={`GraphQL ${tab}`}
            className={`${field} flex-1 font-mono`}
            placeholder={placeholder}
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
        </div>
        <div className="flex min-w-0 flex-1 flex-col">
          <div className="mb-1 flex items-center gap-2">
            <button
              type="button"
              className={view === 'response' ? 'font-semibold' : ''}
              onClick={() => setView('response')}
            >
              Response
            </button>
            <button
              type="button"
              className={view === 'schema' ? 'font-semibold' : ''}
              onClick={() => setView('schema')}
            >
              Schema Explorer {types && `(${types.length})`}
            </button>
            {view === 'response' && status !== null && (
              <>
                <span
                  data-testid="api-graphql-status"
                  className="rounded px-1 text-white"
                  style={{ background: status >= 200 && status <= 299 ? '#1a7f37' : '#cf222e' }}
                >
                  {status}
                </span>
                <span>{time} ms</span>
                <span>{size} B</span>
                <button
                  type="button"
                  title="Copy Response"
                  onClick={() => {
                    if (response === null) return;
                    void navigator.clipboard?.writeText(shownText(response)).catch(() => undefined);
                    setCopied(true);
                    setTimeout(() => setCopied(false), 1500);
                  }}
                >
                  {copied ? <Check size={11} /> : <Copy size={11} />}
                </button>
              </>
            )}
          </div>
          <div className="min-h-0 flex-1 overflow-auto rounded border border-[var(--border)] p-1">
            {view === 'response' ? (
              response === null ? (
                <div className="text-[var(--text-muted)]">Click Execute to run GraphQL query</div>
              ) : (
                <pre data-testid="api-graphql-response" className="whitespace-pre-wrap break-all font-mono">
                  {shownText(response)}
                </pre>
              )
            ) : (
              <div data-testid="api-graphql-schema">
                <input
                  aria-label="Search types"
                  className={`${field} mb-1 w-full`}
                  placeholder="Search types..."
                  value={typeSearch}
                  onChange={(e) => setTypeSearch(e.target.value)}
                />
                {types === null ? (
                  <div className="text-[var(--text-muted)]">
                    Click "Introspect" above to fetch types from this endpoint.
                  </div>
                ) : shownTypes.length === 0 ? (
                  <div>No matching types found.</div>
                ) : (
                  shownTypes.map((t) => (
                    <div
                      key={t.name}
                      data-testid="api-graphql-type"
                      className="mb-1 border-b border-[var(--border)] pb-1"
                    >
                      <span className="mr-1 rounded px-1 text-white" style={{ background: rose }}>
                        {t.kind}
                      </span>
                      <strong className="font-mono">{t.name}</strong>
                      {t.description && <div className="text-[var(--text-muted)]">{t.description}</div>}
                      {(t.fields ?? []).slice(0, 8).map((f) => (
                        <div key={f.name} className="ml-2 font-mono">
                          {f.name}: {f.type?.name ?? f.type?.kind}
                        </div>
                      ))}
                      {(t.fields?.length ?? 0) > 8 && (
                        <div className="ml-2">+ {(t.fields?.length ?? 0) - 8} more fields</div>
                      )}
                    </div>
                  ))
                )}
              </div>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
