// The test script's MongoDB wire-protocol test server: whether it is there, a saved profile for it, and
// documents put in through the service.
import { expect } from 'vitest';
import { callService, type RunningService } from '../service';

const env = process.env;

/** The test server and its inspection endpoint are both there. */
export const haveMongo = !!env.ZORVA_TEST_MONGO_PORT && !!env.ZORVA_TEST_MONGO_INSPECT_URL;

/** A connection profile for the test server, under `name`. */
export const mongoProfile = (name = 'Mongo E2E') => ({
  name,
  type: 'mongodb',
  host: '127.0.0.1',
  port: Number(env.ZORVA_TEST_MONGO_PORT),
  user: env.ZORVA_TEST_MONGO_USER ?? '',
  password: env.ZORVA_TEST_MONGO_PASSWORD ?? '',
  database: 'admin',
  authSource: 'admin',
});

/** Inserts `docs` into `database.collection` through the service, each one checked. */
export async function insertMongoDocuments(
  service: RunningService,
  profile: ReturnType<typeof mongoProfile>,
  database: string,
  collection: string,
  docs: Record<string, unknown>[],
): Promise<void> {
  for (const doc of docs) {
    const reply = await callService(service, '/mongo/document/save', {
      connection: profile,
      database,
      collection,
      isNew: true,
      document: JSON.stringify(doc),
    });
    expect(reply.success, JSON.stringify(reply)).toBe(true);
  }
}
