import { describe, expect, it, vi } from 'vitest';
import { ACCESS_KEY, createCommandCall, detectHost, takeTokenFromFragment, type TokenStore } from './api';

function memoryStore(initial: Record<string, string> = {}): TokenStore & { items: Map<string, string> } {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
}

function reply(status: number, body: string): Response {
  return new Response(body, { status, headers: { 'Content-Type': 'application/json' } });
}

describe('command call', () => {
  it('posts the envelope with the bearer token and yields data', async () => {
    const store = memoryStore({ [ACCESS_KEY]: 'tok-123' });
    const fetch = vi.fn(async () => reply(200, '{"data":{"revision":4},"ok":true}'));
    const call = createCommandCall({ fetch, store, inHost: true });
    await expect(call('save_snapshot', { snapshot: 1, unlinkIds: undefined })).resolves.toEqual({ revision: 4 });
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/api/invoke');
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer tok-123' });
    // An undefined argument is left out; the body is compact JSON.
    expect(init.body).toBe('{"command":"save_snapshot","args":{"snapshot":1}}');
  });

  it('sends empty args and a bare "Bearer " when nothing is given or stored', async () => {
    const fetch = vi.fn(async () => reply(200, '{"data":null,"ok":true}'));
    const call = createCommandCall({ fetch, store: memoryStore(), inHost: true });
    await expect(call('lock_vault')).resolves.toBeNull();
    const init = (fetch.mock.calls[0] as unknown as [string, RequestInit])[1];
    expect(init.body).toBe('{"command":"lock_vault","args":{}}');
    expect((init.headers as Record<string, string>).Authorization).toBe('Bearer ');
  });

  it.each([
    [401, 'Unauthorized', '访问口令无效'],
    [403, 'Forbidden', '网页服务返回 403'],
    [500, 'oops', '网页服务返回 500'],
    [200, '{"error":"Vault 已锁定","ok":false}', 'Vault 已锁定'],
  ])('status %i with body %s fails with %s', async (status, body, message) => {
    const store = memoryStore({ [ACCESS_KEY]: 'tok' });
    const call = createCommandCall({ fetch: async () => reply(status, body), store, inHost: true });
    await expect(call('vault_status')).rejects.toThrow(message);
    // Only the 401 answer removes the stored token.
    expect(store.items.has(ACCESS_KEY)).toBe(status !== 401);
  });

  it('passes transport failures and non-JSON bodies on with the browser message', async () => {
    const broken = createCommandCall({
      fetch: async () => {
        throw new TypeError('Failed to fetch');
      },
      store: memoryStore(),
      inHost: true,
    });
    await expect(broken('vault_status')).rejects.toThrow('Failed to fetch');
    const garbled = createCommandCall({ fetch: async () => reply(200, 'not json'), store: memoryStore(), inHost: true });
    await expect(garbled('vault_status')).rejects.toThrow(SyntaxError);
  });

  it('refuses every command outside a host without sending anything', async () => {
    const fetch = vi.fn();
    const call = createCommandCall({ fetch, store: memoryStore(), inHost: false });
    await expect(call('vault_status')).rejects.toThrow('此操作需要应用或本机网页入口');
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('access token from the address', () => {
  it.each([
    ['#access=abc%2Bdef', 'abc+def'],
    ['#x=1&access=tok', 'tok'],
    ['#access=', ''],
  ])('fragment %s stores %j and leaves the bare path', (hash, token) => {
    const store = memoryStore();
    const history = { state: null, replaceState: vi.fn() };
    expect(takeTokenFromFragment({ hash, pathname: '/' }, history, store)).toBe(true);
    expect(store.items.get(ACCESS_KEY)).toBe(token);
    expect(history.replaceState).toHaveBeenCalledWith(null, '', '/');
  });

  it('leaves storage and history alone without an access parameter', () => {
    const store = memoryStore({ [ACCESS_KEY]: 'kept' });
    const history = { state: null, replaceState: vi.fn() };
    expect(takeTokenFromFragment({ hash: '#other=1', pathname: '/' }, history, store)).toBe(false);
    expect(store.items.get(ACCESS_KEY)).toBe('kept');
    expect(history.replaceState).not.toHaveBeenCalled();
  });
});

describe('host detection', () => {
  const root = (attributes: string[]) => ({ hasAttribute: (name: string) => attributes.includes(name) }) as unknown as Element;
  it.each([
    [['data-corvanta-host'], 'web'],
    [['data-corvanta-selfhost'], 'selfhost'],
    [[], 'preview'],
  ])('%j → %s', (attributes, mode) => {
    expect(detectHost(root(attributes))).toBe(mode);
  });
});
