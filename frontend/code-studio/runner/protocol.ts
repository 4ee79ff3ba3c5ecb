// Messages between the page and the runner Worker. Only plain data crosses.
import type { CodeRunResult } from '../types';
import type { SandboxLimits } from './sandbox';

export interface RunnerRequest {
  id: number;
  code: string;
  language: 'javascript' | 'typescript';
  limits: SandboxLimits;
}

export type RunnerReply =
  | { id: number; kind: 'started' }
  | { id: number; kind: 'result'; reusable: boolean; result: CodeRunResult }
  | { id: number; kind: 'failed'; error: string };
