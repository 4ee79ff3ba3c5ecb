import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
export const distDir = process.env.ZORVA_DIST_DIR ?? path.join(repoRoot, 'dist');
export const binDir = process.env.ZORVA_BIN_DIR ?? path.join(repoRoot, 'build', 'bin');
