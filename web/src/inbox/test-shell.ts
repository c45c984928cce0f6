// A shell wired to a scripted command table, for the Inbox tests.
import { CommandError } from '../app/api';
import type { CapturePipeline } from '../app/pipeline-port';
import { Shell, type ShellDeps } from '../app/shell';
import { initialState } from '../app/state';
import type { Snapshot } from '../pipeline/types';

type Handler = (args: Record<string, unknown>) => unknown;

export function testShell(snapshot: Snapshot, handlers: Record<string, Handler> = {}) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const call = async (command: string, args: Record<string, unknown> = {}) => {
    calls.push({ command, args });
    const handler = handlers[command];
    if (!handler) throw new CommandError('当前入口不支持此操作');
    return handler(args);
  };
  const pipeline: CapturePipeline = {
    parseCapture: async () => ({}),
    reconcile: (proposal) => proposal,
    parseQuery: async () => ({ search: '', region: '' }),
    healthCheck: async () => true,
  };
  const deps: ShellDeps = {
    call: call as ShellDeps['call'],
    store: { getItem: () => 'token', setItem: () => {}, removeItem: () => {} },
    pipeline,
    setTimeout: () => 0,
    clearTimeout: () => {},
    visible: () => true,
    readClipboard: async () => '',
    focus: () => {},
    now: () => new Date('2026-03-01T08:00:00.000Z'),
  };
  const shell = new Shell(deps);
  shell.set({ ...initialState(), app: 'ready', page: 'Inbox', snapshot });
  return { shell, calls, names: () => calls.map((c) => c.command) };
}
