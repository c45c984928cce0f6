// React access to the shell service: the context that carries it and a hook
// that re-renders on every state change.

import { createContext, useContext, useSyncExternalStore } from 'react';
import type { Shell } from './shell';
import type { PageState } from './state';

export const ShellContext = createContext<Shell | null>(null);

export function useShellService(): Shell {
  const shell = useContext(ShellContext);
  if (!shell) throw new Error('ShellContext is not provided');
  return shell;
}

/** The shell and its current page state. */
export function useShell(): [PageState, Shell] {
  const shell = useShellService();
  const state = useSyncExternalStore(shell.subscribe, shell.get, shell.get);
  return [state, shell];
}
