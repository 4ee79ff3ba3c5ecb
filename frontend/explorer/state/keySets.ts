// Copy-on-write edits of the key sets the tree keeps (open connections, databases and
// folders): each returns the same set when nothing changes, so React skips the render.

export const toggled = (set: Set<string>, key: string): Set<string> => {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
};

export const without = (set: Set<string>, key: string): Set<string> => {
  if (!set.has(key)) return set;
  const next = new Set(set);
  next.delete(key);
  return next;
};

export const withKey = (set: Set<string>, key: string): Set<string> => (set.has(key) ? set : new Set(set).add(key));
