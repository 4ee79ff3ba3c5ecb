// The languages Code Studio knows, in the order of its language list (also the priority of detection).
import { SAMPLES } from './samples';

export type LanguageCategory =
  'System' | 'Database' | 'JVM & Mobile' | 'Script' | 'Functional & Scientific' | 'Data & DevOps' | 'Web';

export interface CodeLanguage {
  id: string;
  name: string;
  category: LanguageCategory;
  /** Dot extensions or whole file names; the first is the primary suffix. */
  extensions: readonly string[];
  defaultFileName: string;
  iconColor: string;
  sampleCode: string;
}

export const CODE_LANGUAGES: readonly CodeLanguage[] = [
  {
    id: 'pascal',
    name: 'Pascal / Delphi',
    category: 'System',
    extensions: ['.pas', '.pp', '.dpr', '.lpr'],
    defaultFileName: 'program.pas',
    iconColor: '#e11d48',
    sampleCode: SAMPLES.pascal,
  },
  {
    id: 'sql',
    name: 'SQL',
    category: 'Database',
    extensions: ['.sql'],
    defaultFileName: 'query.sql',
    iconColor: '#0284c7',
    sampleCode: SAMPLES.sql,
  },
  {
    id: 'java',
    name: 'Java',
    category: 'JVM & Mobile',
    extensions: ['.java'],
    defaultFileName: 'Main.java',
    iconColor: '#f97316',
    sampleCode: SAMPLES.java,
  },
  {
    id: 'kotlin',
    name: 'Kotlin',
    category: 'JVM & Mobile',
    extensions: ['.kt', '.kts'],
    defaultFileName: 'App.kt',
    iconColor: '#7c3aed',
    sampleCode: SAMPLES.kotlin,
  },
  {
    id: 'dart',
    name: 'Dart',
    category: 'JVM & Mobile',
    extensions: ['.dart'],
    defaultFileName: 'main.dart',
    iconColor: '#0ea5e9',
    sampleCode: SAMPLES.dart,
  },
  {
    id: 'scala',
    name: 'Scala',
    category: 'JVM & Mobile',
    extensions: ['.scala', '.sc'],
    defaultFileName: 'Main.scala',
    iconColor: '#dc2626',
    sampleCode: SAMPLES.scala,
  },
  {
    id: 'swift',
    name: 'Swift',
    category: 'System',
    extensions: ['.swift'],
    defaultFileName: 'main.swift',
    iconColor: '#f43f5e',
    sampleCode: SAMPLES.swift,
  },
  {
    id: 'go',
    name: 'Go',
    category: 'System',
    extensions: ['.go'],
    defaultFileName: 'main.go',
    iconColor: '#00add8',
    sampleCode: SAMPLES.go,
  },
  {
    id: 'rust',
    name: 'Rust',
    category: 'System',
    extensions: ['.rs'],
    defaultFileName: 'main.rs',
    iconColor: '#ea580c',
    sampleCode: SAMPLES.rust,
  },
  {
    id: 'c',
    name: 'C',
    category: 'System',
    extensions: ['.c', '.h'],
    defaultFileName: 'main.c',
    iconColor: '#475569',
    sampleCode: SAMPLES.c,
  },
  {
    id: 'cpp',
    name: 'C++',
    category: 'System',
    extensions: ['.cpp', '.hpp', '.cc'],
    defaultFileName: 'main.cpp',
    iconColor: '#4338ca',
    sampleCode: SAMPLES.cpp,
  },
  {
    id: 'csharp',
    name: 'C#',
    category: 'System',
    extensions: ['.cs'],
    defaultFileName: 'Program.cs',
    iconColor: '#6d28d9',
    sampleCode: SAMPLES.csharp,
  },
  {
    id: 'typescript',
    name: 'TypeScript',
    category: 'Script',
    extensions: ['.ts', '.tsx'],
    defaultFileName: 'index.ts',
    iconColor: '#2563eb',
    sampleCode: SAMPLES.typescript,
  },
  {
    id: 'javascript',
    name: 'JavaScript',
    category: 'Script',
    extensions: ['.js', '.mjs', '.cjs'],
    defaultFileName: 'script.js',
    iconColor: '#ca8a04',
    sampleCode: SAMPLES.javascript,
  },
  {
    id: 'python',
    name: 'Python',
    category: 'Script',
    extensions: ['.py'],
    defaultFileName: 'main.py',
    iconColor: '#16a34a',
    sampleCode: SAMPLES.python,
  },
  {
    id: 'ruby',
    name: 'Ruby',
    category: 'Script',
    extensions: ['.rb', 'Rakefile', 'Gemfile'],
    defaultFileName: 'app.rb',
    iconColor: '#be123c',
    sampleCode: SAMPLES.ruby,
  },
  {
    id: 'lua',
    name: 'Lua',
    category: 'Script',
    extensions: ['.lua'],
    defaultFileName: 'redis_script.lua',
    iconColor: '#1e40af',
    sampleCode: SAMPLES.lua,
  },
  {
    id: 'perl',
    name: 'Perl',
    category: 'Script',
    extensions: ['.pl', '.pm'],
    defaultFileName: 'audit.pl',
    iconColor: '#0369a1',
    sampleCode: SAMPLES.perl,
  },
  {
    id: 'r',
    name: 'R',
    category: 'Functional & Scientific',
    extensions: ['.r', '.R'],
    defaultFileName: 'analysis.R',
    iconColor: '#2563eb',
    sampleCode: SAMPLES.r,
  },
  {
    id: 'julia',
    name: 'Julia',
    category: 'Functional & Scientific',
    extensions: ['.jl'],
    defaultFileName: 'benchmark.jl',
    iconColor: '#9333ea',
    sampleCode: SAMPLES.julia,
  },
  {
    id: 'clojure',
    name: 'Clojure',
    category: 'Functional & Scientific',
    extensions: ['.clj', '.cljs', '.edn'],
    defaultFileName: 'core.clj',
    iconColor: '#65a30d',
    sampleCode: SAMPLES.clojure,
  },
  {
    id: 'haskell',
    name: 'Haskell',
    category: 'Functional & Scientific',
    extensions: ['.hs'],
    defaultFileName: 'Main.hs',
    iconColor: '#5b21b6',
    sampleCode: SAMPLES.haskell,
  },
  {
    id: 'erlang',
    name: 'Erlang',
    category: 'Functional & Scientific',
    extensions: ['.erl'],
    defaultFileName: 'server.erl',
    iconColor: '#a21caf',
    sampleCode: SAMPLES.erlang,
  },
  {
    id: 'shell',
    name: 'Shell / Bash',
    category: 'Script',
    extensions: ['.sh', '.bash', '.zsh'],
    defaultFileName: 'backup.sh',
    iconColor: '#059669',
    sampleCode: SAMPLES.shell,
  },
  {
    id: 'powershell',
    name: 'PowerShell',
    category: 'Script',
    extensions: ['.ps1', '.psm1'],
    defaultFileName: 'backup.ps1',
    iconColor: '#0284c7',
    sampleCode: SAMPLES.powershell,
  },
  {
    id: 'dockerfile',
    name: 'Dockerfile',
    category: 'Data & DevOps',
    extensions: ['Dockerfile', '.dockerfile'],
    defaultFileName: 'Dockerfile',
    iconColor: '#0ea5e9',
    sampleCode: SAMPLES.dockerfile,
  },
  {
    id: 'nginx',
    name: 'Nginx',
    category: 'Data & DevOps',
    extensions: ['.conf'],
    defaultFileName: 'nginx.conf',
    iconColor: '#15803d',
    sampleCode: SAMPLES.nginx,
  },
  {
    id: 'json',
    name: 'JSON',
    category: 'Data & DevOps',
    extensions: ['.json', '.jsonc'],
    defaultFileName: 'config.json',
    iconColor: '#eab308',
    sampleCode: SAMPLES.json,
  },
  {
    id: 'yaml',
    name: 'YAML',
    category: 'Data & DevOps',
    extensions: ['.yaml', '.yml'],
    defaultFileName: 'deploy.yaml',
    iconColor: '#84cc16',
    sampleCode: SAMPLES.yaml,
  },
  {
    id: 'toml',
    name: 'TOML',
    category: 'Data & DevOps',
    extensions: ['.toml'],
    defaultFileName: 'Cargo.toml',
    iconColor: '#9e2a2b',
    sampleCode: SAMPLES.toml,
  },
  {
    id: 'protobuf',
    name: 'Protobuf',
    category: 'Data & DevOps',
    extensions: ['.proto'],
    defaultFileName: 'service.proto',
    iconColor: '#4f46e5',
    sampleCode: SAMPLES.protobuf,
  },
  {
    id: 'diff',
    name: 'Diff / Patch',
    category: 'Data & DevOps',
    extensions: ['.diff', '.patch'],
    defaultFileName: 'changes.diff',
    iconColor: '#64748b',
    sampleCode: SAMPLES.diff,
  },
  {
    id: 'gas',
    name: 'Assembly (x86/ARM)',
    category: 'System',
    extensions: ['.asm', '.s'],
    defaultFileName: 'kernel.asm',
    iconColor: '#334155',
    sampleCode: SAMPLES.gas,
  },
  {
    id: 'cobol',
    name: 'COBOL',
    category: 'System',
    extensions: ['.cbl', '.cob'],
    defaultFileName: 'FINANCIAL.CBL',
    iconColor: '#1e3a8a',
    sampleCode: SAMPLES.cobol,
  },
  {
    id: 'fortran',
    name: 'Fortran',
    category: 'Functional & Scientific',
    extensions: ['.f', '.f90'],
    defaultFileName: 'matrix.f90',
    iconColor: '#78350f',
    sampleCode: SAMPLES.fortran,
  },
  {
    id: 'cmake',
    name: 'CMake',
    category: 'Data & DevOps',
    extensions: ['CMakeLists.txt', '.cmake'],
    defaultFileName: 'CMakeLists.txt',
    iconColor: '#0369a1',
    sampleCode: SAMPLES.cmake,
  },
  {
    id: 'groovy',
    name: 'Groovy',
    category: 'JVM & Mobile',
    extensions: ['.groovy', 'Jenkinsfile'],
    defaultFileName: 'Jenkinsfile',
    iconColor: '#475569',
    sampleCode: SAMPLES.groovy,
  },
  {
    id: 'xml',
    name: 'XML / HTML',
    category: 'Web',
    extensions: ['.xml', '.html', '.htm', '.svg'],
    defaultFileName: 'index.html',
    iconColor: '#f97316',
    sampleCode: SAMPLES.xml,
  },
  {
    id: 'css',
    name: 'CSS / SCSS',
    category: 'Web',
    extensions: ['.css', '.scss', '.sass'],
    defaultFileName: 'styles.css',
    iconColor: '#38bdf8',
    sampleCode: SAMPLES.css,
  },
  {
    id: 'text',
    name: 'Plain Text',
    category: 'Data & DevOps',
    extensions: ['.txt', '.log', '.env'],
    defaultFileName: 'notes.txt',
    iconColor: '#64748b',
    sampleCode: SAMPLES.text,
  },
];

/** The catalogue entry with this id, or undefined. */
export function findLanguage(id: string | undefined | null): CodeLanguage | undefined {
  return CODE_LANGUAGES.find((l) => l.id === id);
}

/** The language of a file name: the first entry (in catalogue order) one of whose suffixes ends the name. */
export function detectLanguage(fileName: string | undefined | null): string {
  if (!fileName) return 'text';
  const name = fileName.toLowerCase();
  for (const lang of CODE_LANGUAGES) {
    for (const ext of lang.extensions) {
      if (name.endsWith(ext.toLowerCase())) return lang.id;
    }
  }
  return 'text';
}

/** The language list's label of an entry: "Pascal / Delphi (.pas, .pp, .dpr, .lpr)". */
export function languageLabel(lang: CodeLanguage): string {
  return `${lang.name} (${lang.extensions.join(', ')})`;
}

/**
 * The suffix a file of this language gets when its language changes or it is saved. Entries whose primary
 * suffix is a whole file name (Dockerfile, CMakeLists.txt) give their first dot extension instead, so
 * "main.go" becomes "main.dockerfile" rather than "mainDockerfile". Unknown ids give ".txt".
 */
export function primaryExtension(id: string): string {
  const lang = findLanguage(id);
  if (!lang) return '.txt';
  return lang.extensions.find((e) => e.startsWith('.')) ?? '.txt';
}
