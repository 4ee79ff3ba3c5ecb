/** The first `max` characters plus "..." when longer. */
export function clip(text: string | undefined, max: number): string {
  const t = text ?? '';
  return t.length > max ? `${t.slice(0, max)}...` : t;
}
