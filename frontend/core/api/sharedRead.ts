// Identical reads that are in flight at the same time share one request: when the active database
// changes, the workspace, the explorer tree and the editors' completion each ask for the same object
// list, and a database of thousands of tables would otherwise travel and be parsed once per asker.
// Only a request still running is shared (a later read always asks again), and a change of schema
// announced by the workspace ("zorva:schema-changed") stops every running request from being joined,
// so a read made after a change never receives a reply that may predate it.
import { listen } from '../events/names';

export class SharedReads<T> {
  private running = new Map<string, Promise<T>>();
  private listening = false;

  /** The reply of the running request with this key, or of a new one made by `start`. */
  read(key: string, start: () => Promise<T>): Promise<T> {
    this.listen();
    const running = this.running.get(key);
    if (running) return running;
    const request = start().finally(() => {
      if (this.running.get(key) === request) this.running.delete(key);
    });
    this.running.set(key, request);
    return request;
  }

  /** Running requests are no longer joined (they still answer their own askers). */
  forget(): void {
    this.running.clear();
  }

  private listen(): void {
    if (this.listening) return;
    this.listening = true;
    listen('zorva:schema-changed', () => this.forget());
  }
}
