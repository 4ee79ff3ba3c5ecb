// Files picked for form-data and binary bodies. Their bytes live in this page's memory only (never in
// local storage or the credential store): a saved request keeps the file's name, and after a reload the
// file has to be picked again.
import type { UploadRef } from './model';

/** The service refuses larger uploads; the page refuses them at the pick already. */
export const MAX_UPLOAD_BYTES = 10 * 1024 * 1024;

const held = new Map<string, Uint8Array>();
let counter = 0;

export class UploadError extends Error {}

export function formatUploadLimit(): string {
  return `${MAX_UPLOAD_BYTES / (1024 * 1024)} MB`;
}

/** Keeps the bytes of a picked file and answers the reference the request records carry. */
export function holdFile(name: string, type: string, bytes: Uint8Array): UploadRef {
  if (bytes.byteLength > MAX_UPLOAD_BYTES) {
    throw new UploadError(`"${name}" is larger than the upload limit of ${formatUploadLimit()}`);
  }
  counter += 1;
  const fileId = `file_${Date.now()}_${counter}`;
  held.set(fileId, bytes);
  return { fileId, fileName: name, contentType: type, size: bytes.byteLength };
}

export async function holdPickedFile(file: File): Promise<UploadRef> {
  if (file.size > MAX_UPLOAD_BYTES)
    throw new UploadError(`"${file.name}" is larger than the upload limit of ${formatUploadLimit()}`);
  return holdFile(file.name, file.type, new Uint8Array(await file.arrayBuffer()));
}

export function releaseFile(ref: UploadRef | undefined): void {
  if (ref) held.delete(ref.fileId);
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(binary);
}

/** The Base64 bytes of a held file; throws when the page no longer holds it (it was reloaded). */
export function heldBase64(ref: UploadRef | undefined, what: string): string {
  const bytes = ref ? held.get(ref.fileId) : undefined;
  if (!ref || !bytes)
    throw new UploadError(`Pick the file of ${what} again: files are kept only while the page is open`);
  return bytesToBase64(bytes);
}
