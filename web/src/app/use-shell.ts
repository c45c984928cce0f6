// React access to the shell service: the context that carries it, a hook
// that re-renders on every state change, and one for a page's own store.

import { createContext, useContext, useSyncExternalStore } from 'react';
import type { Shell } from './shell';
import type { PageState } from './state';
import { useStore, type Store } from './store';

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

/** A page store of this shell (made by pageStore()) and its current fields. */
export function usePageStore<T extends object>(storeOf: (shell: Shell) => Store<T>): [T, Store<T>] {
  const store = storeOf(useShellService());
  return [useStore(store), store];
}
