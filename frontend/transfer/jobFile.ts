// A finished job's file: named in the job's status and fetched from its download address (older
// services carried it in the status as Base64, which is still read).
import { backendApi, type JobFileResult } from './deps';

/** Whether the job made a file to save. */
export function hasJobFile(result: JobFileResult | null | undefined): boolean {
  return !!result && (!!result.base64 || !!result.download);
}

/** The file's bytes (or its Base64 text); rejects when the download fails. */
export async function jobFileData(result: JobFileResult): Promise<Uint8Array | string> {
  if (result.base64) return result.base64;
  if (!result.download) throw new Error('The job made no file');
  return backendApi.fetchJobFile(result.download);
}
