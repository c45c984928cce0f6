// The one road from the page to the server: host detection, the access token
// and the command call through POST /api/invoke.

import { requestBody } from './request-body';

export const ACCESS_KEY = 'corvanta-access';
export const OUTSIDE_HOST_MESSAGE = '此操作需要应用或本机网页入口';
export const BAD_TOKEN_MESSAGE = '访问口令无效';

export type HostMode = 'web' | 'selfhost' | 'preview';

/** Which host serves the page, read once from the root element. */
export function detectHost(root: Element): HostMode {
  if (root.hasAttribute('data-corvanta-host')) return 'web';
  if (root.hasAttribute('data-corvanta-selfhost')) return 'selfhost';
  return 'preview';
}

export interface TokenStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export function readToken(store: TokenStore): string {
  try {
    return store.getItem(ACCESS_KEY) ?? '';
  } catch {
    return '';
  }
}

export function storeToken(store: TokenStore, token: string): void {
  try {
    store.setItem(ACCESS_KEY, token);
  } catch {
    // Storage refused (private mode quota): the token lives only for this call.
  }
}

export function clearToken(store: TokenStore): void {
  try {
    store.removeItem(ACCESS_KEY);
  } catch {
    // Nothing stored that could be removed.
  }
}

export function hasToken(store: TokenStore): boolean {
  return readToken(store) !== '';
}

/**
 * Moves an "access" parameter of the URL fragment into session storage and
 * replaces the history entry by the bare path, so the token leaves the
 * address bar and the history. Answers whether a token was taken.
 */
export function takeTokenFromFragment(
  location: { hash: string; pathname: string },
  history: { replaceState(data: unknown, unused: string, url?: string): void; state: unknown },
  store: TokenStore,
): boolean {
  const fragment = location.hash.startsWith('#') ? location.hash.slice(1) : location.hash;
  const params = new URLSearchParams(fragment);
  if (!params.has('access')) return false;
  storeToken(store, params.get('access') ?? '');
  history.replaceState(history.state, '', location.pathname);
  return true;
}

export class CommandError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CommandError';
  }
}

/** The message of any failure, as the error line shows it. */
export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return String(error);
}

export type CommandArgs = Record<string, unknown>;
export type CommandCall = <T = unknown>(command: string, args?: CommandArgs) => Promise<T>;

export interface CommandCallDeps {
  fetch: (input: string, init: RequestInit) => Promise<Response>;
  store: TokenStore;
  /** False outside a host that serves the command API. */
  inHost: boolean;
  endpoint?: string;
}

export function createCommandCall(deps: CommandCallDeps): CommandCall {
  const endpoint = deps.endpoint ?? '/api/invoke';
  return async function call<T>(command: string, args: CommandArgs = {}): Promise<T> {
    if (!deps.inHost) throw new CommandError(OUTSIDE_HOST_MESSAGE);
    const response = await deps.fetch(endpoint, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${readToken(deps.store)}`,
      },
      // Compact JSON; members whose value is undefined are left out. A whole
      // snapshot is written in slices (see request-body.ts).
      body: await requestBody({ command, args }),
    });
    if (response.status === 401) {
      clearToken(deps.store);
      throw new CommandError(BAD_TOKEN_MESSAGE);
    }
    if (response.status < 200 || response.status > 299) {
      throw new CommandError(`网页服务返回 ${response.status}`);
    }
    const body: unknown = await response.json();
    if (typeof body !== 'object' || body === null || Array.isArray(body)) {
      throw new CommandError(`网页服务返回 ${response.status}`);
    }
    const envelope = body as { ok?: unknown; data?: unknown; error?: unknown };
    if (envelope.ok === false) {
      throw new CommandError(typeof envelope.error === 'string' ? envelope.error : String(envelope.error));
    }
    return envelope.data as T;
  };
}
