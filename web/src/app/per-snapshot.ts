// Values derived from a snapshot once and kept as long as that snapshot is
// the one shown. A snapshot is never changed in place (every command answers
// with a new one and every edit builds a new one), so a value computed from
// it stays right for its lifetime. Callers must not change what they get.

import { isSecret, type Entity, type Snapshot } from './types';

/** `build` memoised per snapshot object. */
export function perSnapshot<T>(build: (snapshot: Snapshot) => T): (snapshot: Snapshot) => T {
  const cache = new WeakMap<Snapshot, T>();
  return (snapshot) => {
    if (cache.has(snapshot)) return cache.get(snapshot) as T;
    const value = build(snapshot);
    cache.set(snapshot, value);
    return value;
  };
}

/** The entities by id (the first of a repeated id, as a search in stored order finds it). */
export const entitiesById = perSnapshot((snapshot): ReadonlyMap<string, Entity> => {
  const byId = new Map<string, Entity>();
  for (const entity of snapshot.entities) if (!byId.has(entity.id)) byId.set(entity.id, entity);
  return byId;
});

/** The ids of SECRET entities. */
export const secretEntityIds = perSnapshot(
  (snapshot): ReadonlySet<string> => new Set(snapshot.entities.filter(isSecret).map((entity) => entity.id)),
);

/** The entities that screens may show, in stored order. */
export const visibleEntities = perSnapshot((snapshot): readonly Entity[] => snapshot.entities.filter((e) => !isSecret(e)));

/** The entity with this id unless it is missing or SECRET. */
export function visibleEntityById(snapshot: Snapshot, id: string): Entity | null {
  const entity = entitiesById(snapshot).get(id);
  return entity && !isSecret(entity) ? entity : null;
}
