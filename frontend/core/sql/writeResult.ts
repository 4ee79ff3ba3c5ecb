// What a write statement's reply says about the rows it reached.

/**
 * The failure text of an UPDATE or DELETE that found no row: the key no longer matches (the row
 * was changed or deleted meanwhile, or its key cannot be compared exactly). Null when rows changed
 * or the reply does not say.
 */
export function noRowChangedError(
  reply: { affectedRows?: number } | null | undefined,
  action: 'update' | 'delete',
): string | null {
  if (typeof reply?.affectedRows !== 'number' || reply.affectedRows > 0) return null;
  const what = action === 'update' ? 'updated' : 'deleted';
  return `No row was ${what}: no row of the table matches this row's key any more (it may have been changed or deleted meanwhile).`;
}
