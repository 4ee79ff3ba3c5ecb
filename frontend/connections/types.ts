// Local stand-in for the shared profile record until the shared core types land.
export interface ConnectionProfile {
  id?: string;
  name?: string;
  type?: string;
  group?: string;
  environment?: string;
  host?: string;
  port?: number | string;
  user?: string;
  password?: string;
  database?: string;
  filePath?: string;
  uri?: string;
  authSource?: string;
  ssl?: boolean;
  useSsh?: boolean;
  sshHost?: string;
  sshPort?: number | string;
  sshUsername?: string;
  sshPassword?: string;
  sshPrivateKey?: string;
  sshPassphrase?: string;
  isSshOnly?: boolean;
  [extra: string]: unknown;
}
