// Placeholder substitution: {{ key }} in URLs, header and parameter values, bodies and credentials.
import type { ApiEnvironment } from './model';

function escapeForPattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * Replaces every {{ key }} (any whitespace inside the braces) by the value of the enabled variable
 * with that key. Variables apply in list order, each on the result of the previous ones; unknown
 * placeholders stay as typed. Keys match literally and case-sensitively; values go in literally.
 */
export function resolveVariables(text: string | undefined | null, env: ApiEnvironment | null | undefined): string {
  if (!text || !env || !Array.isArray(env.variables)) return text ?? '';
  let out = text;
  for (const variable of env.variables) {
    if (!variable || !variable.enabled || !variable.key) continue;
    const key = variable.key.trim();
    const pattern = new RegExp(`\\{\\{\\s*${escapeForPattern(key)}\\s*\\}\\}`, 'g');
    const value = String(variable.value ?? '');
    out = out.replace(pattern, () => value);
  }
  return out;
}
