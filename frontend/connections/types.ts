// Records of the connections area. The saved profile itself is shared by every area (core).
import type { ConnectionProfile } from './deps';

export type { ConnectionProfile } from './deps';

/** A profile as a form holds it: ports stay as the user typed them until the test or the save. */
export type ConnectionForm = Omit<ConnectionProfile, 'port' | 'sshPort'> & {
  port?: number | string;
  sshPort?: number | string;
};
