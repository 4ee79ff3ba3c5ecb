// The proposed name of a table copy: {base}_copy{n}, the first n free in the target database.

export function proposeCopyName(source: string, existing: Iterable<string>): string {
  const taken = new Set<string>();
  for (const n of existing) taken.add(n.toLowerCase());
  const m = /^(.+?)_copy\d*$/i.exec(source);
  const base = m && m[1].length > 0 ? m[1] : source;
  let n = 1;
  while (taken.has(`${base}_copy${n}`.toLowerCase())) n += 1;
  return `${base}_copy${n}`;
}
