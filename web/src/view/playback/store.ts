// A small observable value for the playback read-outs: the transport, the
// step panel and the status line each subscribe to the part they show, so a
// frame that moves a step re-renders them and nothing else of the workspace.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

export interface Store<T> {
  get(): T;
  /** Replaces the value; listeners run only when it is a different object. */
  set(next: T): void;
  update(change: (cur: T) => T): void;
  subscribe(listener: () => void): () => void;
}

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  const store: Store<T> = {
    get: () => value,
    set(next) {
      if (Object.is(next, value)) return;
      value = next;
      // A listener may unsubscribe while we notify; iterate over a copy.
      for (const l of [...listeners]) l();
    },
    update(change) {
      store.set(change(value));
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
  return store;
}

const identity = <T,>(v: T) => v as unknown;

/**
 * The selected part of a store's value; the component re-renders only when
 * the selection changes (by `equal`, identity by default).
 */
export function useStore<T, S = T>(
  store: Store<T>,
  select: (value: T) => S = identity as (value: T) => S,
  equal: (a: S, b: S) => boolean = Object.is,
): S {
  const [, force] = useState(0);
  const selected = select(store.get());
  const latest = useRef({ select, equal, selected });
  latest.current = { select, equal, selected };
  useLayoutEffect(() => {
    const check = () => {
      const { select: sel, equal: eq, selected: prev } = latest.current;
      const next = sel(store.get());
      if (!eq(prev, next)) force((n) => n + 1);
    };
    const off = store.subscribe(check);
    // The value may have moved between render and subscription.
    check();
    return off;
  }, [store]);
  return selected;
}

/** Shallow equality of two records, for selections made of several fields. */
export function shallowEqual<T extends object>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  const ka = Object.keys(a) as (keyof T)[];
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => Object.is(a[k], b[k]));
}

