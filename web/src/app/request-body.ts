// The JSON text of a command's body, written without holding up the page: a
// whole snapshot of thousands of records takes long enough to stringify and
// to hand to the browser's network side that one task doing both would
// freeze the page. Long arrays are written a slice at a time, each slice
// turned into a Blob part at once, with a pause for the page between slices
// once a slice of time is used up. The text is exactly JSON.stringify's:
// only plain objects and arrays are taken apart, and each piece is written by
// JSON.stringify itself.

/** Array elements written per piece. */
const SLICE = 250;
/** Work between two pauses for the page, in milliseconds. */
const BUDGET_MS = 30;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const proto: unknown = Object.getPrototypeOf(value);
  return (proto === Object.prototype || proto === null) && !('toJSON' in value);
}

function isPlainArray(value: unknown): value is unknown[] {
  return Array.isArray(value) && Object.getPrototypeOf(value) === Array.prototype && !('toJSON' in value);
}

/** Whether JSON.stringify leaves an object member with this value out. */
function leftOut(value: unknown): boolean {
  return value === undefined || typeof value === 'function' || typeof value === 'symbol';
}

/**
 * Whether the value is, or holds through plain objects, an array long enough
 * to be written in slices. (Arrays inside array elements are written whole.)
 */
function needsSlices(value: unknown): boolean {
  if (isPlainArray(value)) return value.length > SLICE;
  if (isPlainObject(value)) return Object.values(value).some(needsSlices);
  return false;
}

/** The JSON text of `value` in pieces whose concatenation is JSON.stringify(value). */
export function* jsonPieces(value: unknown): Generator<string> {
  if (isPlainArray(value) && needsSlices(value)) {
    yield '[';
    for (let start = 0; start < value.length; start += SLICE) {
      if (start > 0) yield ',';
      // The slice's own text without its brackets: JSON.stringify writes
      // each element as it would inside the whole array.
      yield JSON.stringify(value.slice(start, start + SLICE)).slice(1, -1);
    }
    yield ']';
    return;
  }
  if (isPlainObject(value) && needsSlices(value)) {
    yield '{';
    let first = true;
    for (const key of Object.keys(value)) {
      const member = value[key];
      if (leftOut(member)) continue;
      yield `${first ? '' : ','}${JSON.stringify(key)}:`;
      first = false;
      yield* jsonPieces(member);
    }
    yield '}';
    return;
  }
  const text = JSON.stringify(value);
  // JSON.stringify answers undefined for a value it leaves out entirely.
  yield text === undefined ? 'null' : text;
}

const pause = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The body for a command: the JSON text itself when it is small, else a Blob
 * of the same text (UTF-8), written with pauses for the page.
 */
export async function requestBody(value: unknown, now: () => number = () => performance.now()): Promise<string | Blob> {
  if (!needsSlices(value)) return JSON.stringify(value);
  const parts: Blob[] = [];
  let pending = '';
  let since = now();
  for (const piece of jsonPieces(value)) {
    pending += piece;
    if (pending.length < 65536) continue;
    parts.push(new Blob([pending]));
    pending = '';
    if (now() - since > BUDGET_MS) {
      await pause();
      since = now();
    }
  }
  if (pending !== '') parts.push(new Blob([pending]));
  return new Blob(parts);
}
