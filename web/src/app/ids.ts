// Version-4 UUIDs from the browser's random source. crypto.randomUUID exists
// only in secure contexts, and the page may be served over plain http on a
// LAN address, so the UUID is assembled from getRandomValues.

export function uuid4(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  bytes[6] = ((bytes[6] ?? 0) & 0x0f) | 0x40;
  bytes[8] = ((bytes[8] ?? 0) & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** A record id made by the page: a kind word, a hyphen and a new UUID. */
export function recordId(kind: 'entity' | 'field' | 'relation' | 'event'): string {
  return `${kind}-${uuid4()}`;
}
