// Byte conversions of the file writers. A text that the forgiving Base64 decoder accepts is taken
// to be Base64 already; callers pass Base64 or bytes to binary writers.

function decodeBase64(text: string): Uint8Array | null {
  try {
    const s = atob(text); // the forgiving decoder: white space ignored, padding optional
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

function bytesToBase64(bytes: Uint8Array): string {
  let s = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    s += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(s);
}

export function toBytes(data: Uint8Array | ArrayBuffer | string): Uint8Array {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  return decodeBase64(data) ?? new TextEncoder().encode(data);
}

export function toBase64(data: Uint8Array | ArrayBuffer | string): string {
  if (typeof data === 'string') {
    return decodeBase64(data) !== null ? data : bytesToBase64(new TextEncoder().encode(data));
  }
  return bytesToBase64(data instanceof Uint8Array ? data : new Uint8Array(data));
}
