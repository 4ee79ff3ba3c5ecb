// Pure rules of the MongoDB collection browser: what is sent, how ids and cells read, the column set
// and the paging counter.

export type MongoDocument = Record<string, unknown>;
export const PAGE_SIZES = [20, 50, 100] as const;
export const INITIAL_FILTER = '{}';
export const INITIAL_SORT = '{ "_id": -1 }';

/** The filter or sort text as sent: exactly as typed, except that "{}" (blanks around allowed) is sent as "". */
export function queryText(text: string): string {
  return text.trim() === '{}' ? '' : text;
}

/** An id as text: an object (an ObjectId, an embedded document) as its compact JSON, anything else as its plain text. */
export function idText(id: unknown): string {
  if (id !== null && typeof id === 'object') return JSON.stringify(id);
  return String(id);
}

/** The id shown in a card head: the document's position from 0 when its _id is missing, "", 0, false or null. */
export function cardIdLabel(doc: MongoDocument, index: number): string {
  const id = doc._id;
  if (id === undefined || id === null || id === '' || id === 0 || id === false) return String(index);
  return idText(id);
}

/** "_id" first, then every key of every document, in order of first appearance. */
export function columnSet(docs: readonly MongoDocument[]): string[] {
  const seen = new Set<string>(['_id']);
  const columns = ['_id'];
  for (const doc of docs) {
    for (const key of Object.keys(doc)) {
      if (!seen.has(key)) {
        seen.add(key);
        columns.push(key);
      }
    }
  }
  return columns;
}

/** A table cell: objects, arrays and null as compact JSON, a missing key as empty text, any other value as text. */
export function cellText(doc: MongoDocument, column: string): string {
  if (!Object.prototype.hasOwnProperty.call(doc, column)) return '';
  const value = doc[column];
  if (value === undefined) return '';
  if (value === null || typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

export function counterText(skip: number, count: number, total: number): string {
  const from = count > 0 ? skip + 1 : 0;
  const to = count > 0 ? skip + count : 0;
  return `Showing ${from} - ${to} of ${total} docs`;
}

/** Paging over skip in steps of the page size. */
export function previousSkip(skip: number, pageSize: number): number {
  return Math.max(0, skip - pageSize);
}
export function hasNextPage(skip: number, count: number, total: number): boolean {
  return count > 0 && skip + count < total;
}

/** The editor's text for "Insert Document". */
export function newDocumentText(now: Date = new Date()): string {
  return JSON.stringify({ name: 'New Item', createdAt: now.toISOString() }, null, 2);
}

export function documentText(doc: MongoDocument): string {
  return JSON.stringify(doc, null, 2);
}

/** The parser's message when the text is not JSON, else null. */
export function jsonError(text: string): string | null {
  try {
    JSON.parse(text);
    return null;
  } catch (err) {
    return err instanceof Error ? err.message : String(err);
  }
}

/** Hands out tickets so that only the reply of the newest request is shown. */
export class LoadSequence {
  private counter = 0;
  begin(): number {
    this.counter += 1;
    return this.counter;
  }
  current(ticket: number): boolean {
    return ticket === this.counter;
  }
}
