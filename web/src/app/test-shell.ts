// A shell wired to a scripted command table that records every call, and a
// pipeline of mocks, for the tests of the shell and of the screens' actions.
import { vi } from 'vitest';
import { ACCESS_KEY, CommandError, type TokenStore } from './api';
import type { CapturePipeline } from './pipeline-port';
import { Shell, type ShellDeps } from './shell';
import { initialState } from './state';
import type { Snapshot } from './types';

export type Handler = (args: Record<string, unknown>) => unknown;

export function harness(handlers: Record<string, Handler>, options: { token?: string; visible?: boolean } = {}) {
  const items = new Map<string, string>();
  if (options.token !== undefined) items.set(ACCESS_KEY, options.token);
  const store: TokenStore = {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const call = async (command: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    calls.push({ command, args });
    const handler = handlers[command];
    if (!handler) throw new CommandError('当前入口不支持此操作');
    return await handler(args);
  };
  const pipeline: CapturePipeline = {
    parseCapture: vi.fn(() => Promise.resolve({ proposal: true })),
    reconcile: vi.fn((proposal) => proposal),
    parseQuery: vi.fn(() => Promise.resolve({ search: '', region: 'JP' })),
    healthCheck: vi.fn(() => Promise.resolve(true)),
  };
  const deps: ShellDeps = {
    call: call as ShellDeps['call'],
    store,
    pipeline,
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    visible: () => options.visible ?? true,
    readClipboard: () => Promise.resolve(''),
    focus: () => {},
    now: () => new Date('2026-03-01T08:00:00.000Z'),
  };
  const shell = new Shell(deps);
  return { shell, calls, items, names: () => calls.map((c) => c.command), pipeline };
}

/** A ready shell on the Inbox page with this snapshot (the Inbox tests). */
export function testShell(snapshot: Snapshot, handlers: Record<string, Handler> = {}) {
  const made = harness(handlers, { token: 'token' });
  made.shell.set({ ...initialState(), app: 'ready', page: 'Inbox', snapshot });
  return made;
}
