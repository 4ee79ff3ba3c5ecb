// What a write statement's reply says about the rows it reached.

/**
 * The failure text of a one-row UPDATE or DELETE that the service refused because its key found no
 * row: the key no longer matches (the row was changed or deleted meanwhile), or, with floating-point
 * key columns named, that such keys can't be matched exactly. Null for any other reply.
 */
export function noRowChangedError(
  reply: { matchedRows?: number } | null | undefined,
  action: 'update' | 'delete',
  approximateKeys: readonly string[] = [],
): string | null {
  if (reply?.matchedRows !== 0) return null;
  const what = action === 'update' ? 'updated' : 'deleted';
  // A floating-point key is stored in binary: the value shown (and sent back) is a rounded decimal that
  // seldom equals it, so the row is not found although nobody changed it.
  if (approximateKeys.length > 0) {
    const names = approximateKeys.map((k) => `\`${k}\``).join(', ');
    const plural = approximateKeys.length > 1;
    return (
      `No row was ${what}: the row is identified by the floating-point column${plural ? 's' : ''} ${names}, ` +
      `and floating-point values can't be matched exactly, so the database found no row with this key. ` +
      `Give the table an exact key (an integer, DECIMAL or text column) to ${action} its rows here.`
    );
  }
  return `No row was ${what}: no row of the table matches this row's key any more (it may have been changed or deleted meanwhile).`;
}
