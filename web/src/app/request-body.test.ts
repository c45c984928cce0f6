import { describe, expect, it } from 'vitest';
import { jsonPieces, requestBody } from './request-body';

const long = (n: number, item: (i: number) => unknown) => Array.from({ length: n }, (_, i) => item(i));
const nullProto = Object.assign(Object.create(null) as Record<string, unknown>, { b: long(300, (i) => i), a: 1 });

/** Values whose text must come out exactly as JSON.stringify writes it. */
const VALUES: [string, unknown][] = [
  ['a small envelope', { command: 'lock_vault', args: {} }],
  ['one element past a slice', { list: long(251, (i) => ({ i })) }],
  ['exact slices', { list: long(500, (i) => i) }],
  ['a long top-level array', long(1001, (i) => `记录 ${i} 号`)],
  ['left-out values in arrays and objects', { list: long(600, (i) => [undefined, () => 1, Symbol('s'), i][i % 4]), skip: undefined, f: () => 1 }],
  ['nested long arrays inside elements', { list: long(300, (i) => ({ inner: long(i % 2 ? 260 : 0, (j) => j) })) }],
  ['dates, toJSON and non-finite numbers', { list: long(400, (i) => (i % 3 ? new Date(0) : { toJSON: () => 'x' })), n: [NaN, Infinity, -0] }],
  ['an object with toJSON holding a long array', { wrapped: { toJSON: () => long(300, (i) => i), list: long(300, () => 0) } }],
  ['unicode, escapes and lone surrogates', { list: long(260, (i) => ['\u2028', '"\\\n', '\ud800', '😀', 'é'][i % 5]) }],
  ['integer-like keys and a null prototype', { 2: 'b', 1: 'a', z: nullProto, list: long(300, (i) => i) }],
  ['an empty long-array holder', { snapshot: { entities: [], relations: long(270, () => null) } }],
];

describe('request body', () => {
  it.each(VALUES)('%s: the text is JSON.stringify’s', async (_name, value) => {
    const expected = JSON.stringify(value);
    expect([...jsonPieces(value)].join('')).toBe(expected);
    const body = await requestBody(value);
    expect(typeof body === 'string' ? body : await body.text()).toBe(expected);
  });

  it('keeps a small body a plain string and makes a large one a Blob', async () => {
    expect(await requestBody({ command: 'vault_status', args: {} })).toBe('{"command":"vault_status","args":{}}');
    expect(await requestBody({ args: { snapshot: { entities: long(1000, (i) => ({ i })) } } })).toBeInstanceOf(Blob);
  });

  it('pauses for the page once its time slice is used up', async () => {
    let clock = 0;
    let pauses = 0;
    const original = globalThis.setTimeout;
    const spy = ((fn: () => void, ms?: number) => {
      pauses += 1;
      return original(fn, ms);
    }) as typeof setTimeout;
    globalThis.setTimeout = spy;
    try {
      const big = { list: long(20000, (i) => ({ name: `记录 ${i} 号`, pad: 'x'.repeat(20) })) };
      const body = await requestBody(big, () => (clock += 10));
      expect(await (body as Blob).text()).toBe(JSON.stringify(big));
    } finally {
      globalThis.setTimeout = original;
    }
    expect(pauses).toBeGreaterThan(1);
  });
});
