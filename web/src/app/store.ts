// A small observable state holder: the shell keeps its page state in one, and
// each page that has fields of its own keeps them in another, made once per
// shell and emptied by the shell's reset. Components read a store through
// useStore(), which re-renders on every change.

import { useSyncExternalStore } from 'react';

export type Patch<T> = Partial<T> | ((state: T) => Partial<T>);

export class Store<T extends object> {
  private state: T;
  private readonly listeners = new Set<() => void>();

  constructor(initial: T) {
    this.state = initial;
  }

  get = (): T => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(patch: Patch<T>): void {
    const change = typeof patch === 'function' ? patch(this.state) : patch;
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
  }
}

export function useStore<T extends object>(store: Store<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}

/** What a page store needs of the shell: its reset, and its changes. */
export interface StoreOwner {
  onReset(listener: () => void): void;
  subscribe(listener: () => void): () => void;
}

export interface PageStoreOptions<T extends object, O> {
  /** Fields that outlive the shell's reset (taken from the state before it). */
  keepOnReset?: (state: T) => Partial<T>;
  /** Called on every change of the owner, to let the page follow it. */
  follow?: (owner: O, store: Store<T>) => void;
}

/**
 * A page's own fields: one store per shell, made on first use, put back to
 * its initial values (but for what `keepOnReset` keeps) by the shell's reset.
 */
export function pageStore<T extends object, O extends StoreOwner = StoreOwner>(
  initial: () => T,
  options: PageStoreOptions<T, O> = {},
): (owner: O) => Store<T> {
  const stores = new WeakMap<O, Store<T>>();
  return (owner) => {
    const known = stores.get(owner);
    if (known) return known;
    const made = new Store(initial());
    stores.set(owner, made);
    owner.onReset(() => made.set({ ...initial(), ...(options.keepOnReset?.(made.get()) ?? {}) }));
    const follow = options.follow;
    if (follow) owner.subscribe(() => follow(owner, made));
    return made;
  };
}
