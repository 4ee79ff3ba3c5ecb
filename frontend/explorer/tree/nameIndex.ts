// Lower-cased names of a loaded object list, built once per list the first time a search
// needs them and kept while the list itself is kept (a new load is a new list). Typing in a
// search box over 10,000 tables then only compares, instead of lower-casing every name on
// every keystroke.

const lowered = new WeakMap<readonly { name: string }[], string[]>();

export function lowerNames(list: readonly { name: string }[]): string[] {
  let names = lowered.get(list);
  if (!names) {
    names = list.map((x) => String(x.name ?? '').toLowerCase());
    lowered.set(list, names);
  }
  return names;
}

/** Whether any name of the list holds `term` (already lower-cased). */
export function anyNameHolds(list: readonly { name: string }[], term: string): boolean {
  const names = lowerNames(list);
  for (let i = 0; i < names.length; i++) if (names[i].includes(term)) return true;
  return false;
}

/** The items whose name holds `term` (already lower-cased), in their order. */
export function namesHolding<T extends { name: string }>(list: readonly T[], term: string): T[] {
  const names = lowerNames(list);
  const out: T[] = [];
  for (let i = 0; i < names.length; i++) if (names[i].includes(term)) out.push(list[i]);
  return out;
}
