// Lint rules of the TypeScript code: the recommended JavaScript and TypeScript rules, and React's hook rules
// (hooks called unconditionally, effects naming what they read).
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// Every area under frontend/ has two doors: its index.ts names what it offers the other areas, and its deps.ts
// names what it takes from them. Only deps.ts reaches out of its area, and only to another area's index; a test
// may reach another area's index too (and the core's test fakes), but never inside it. Dynamic imports keep the
// same rule: a panel loaded on first use comes from its area's index as a `load…` function.
function areaDoors(depth) {
  const up = `(\\.\\./){${depth + 1}}`;
  const upSel = `(\\.\\.\\x2F){${depth + 1}}`; // the selector's regex cannot hold a slash
  const inside = `^${up}[^/]+/`;
  const outside = `^${up}`;
  const files = `frontend/${'*/'.repeat(depth + 1)}*.{ts,tsx}`;
  const tests = `frontend/${'*/'.repeat(depth + 1)}*.test.{ts,tsx}`;
  const block = (patterns, select, extra) => ({
    rules: {
      'no-restricted-imports': ['error', { patterns }],
      'no-restricted-syntax': ['error', { selector: `ImportExpression[source.value=/${select}/]`, message: extra }],
    },
  });
  const reachInside = 'Import another area only through its index.ts (its deps.ts takes it in).';
  const leaveArea = "Take what this area needs from another area through the area's deps.ts.";
  return [
    {
      files: [files],
      ignores: [tests],
      ...block([{ regex: outside, message: leaveArea }], `^${upSel}`, leaveArea),
    },
    ...(depth === 0
      ? [
          {
            files: ['frontend/*/deps.ts'],
            ...block([{ regex: inside, message: reachInside }], `^${upSel}[^\\x2F]+\\x2F`, reachInside),
          },
        ]
      : []),
    {
      files: [tests],
      ...block(
        [{ regex: `^${up}(?!core/testing/)[^/]+/`, message: reachInside }],
        `^${upSel}[^\\x2F]+\\x2F`,
        reachInside,
      ),
    },
  ];
}

export default tseslint.config(
  { ignores: ['dist/**', 'build/**', 'node_modules/**', 'e2e/fixtures/**/dist/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  ...[0, 1, 2].flatMap(areaDoors),
  {
    // Code that also runs inside the query area's reply Worker takes the service's reply rules straight from
    // core's transport module: the core index would bring the page's interface into the Worker.
    files: ['frontend/query/reply/reply.worker.ts', 'frontend/query/reply/replyProtocol.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '^\\.\\./(?!\\.\\./core/transport$)',
              message: 'Worker code takes only core/transport from other areas.',
            },
          ],
        },
      ],
    },
  },
  {
    // The page's entry mounts the shell through its index.
    files: ['frontend/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ regex: '^\\./[^/]+/', message: 'Import an area through its index.ts.' }] },
      ],
    },
  },
  {
    // Node programs: test fixtures, benchmarks and build scripts.
    files: ['**/*.{js,mjs,cjs}'],
    languageOptions: {
      globals: Object.fromEntries(
        [
          'process',
          'console',
          'Buffer',
          'URL',
          'Response',
          'setTimeout',
          'clearTimeout',
          'setInterval',
          'clearInterval',
        ].map((name) => [name, 'readonly']),
      ),
    },
  },
  {
    // Tests and end-to-end flows read loosely typed replies and page globals.
    files: ['**/*.test.{ts,tsx}', 'e2e/**/*.ts'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
);
