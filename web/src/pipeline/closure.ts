// Everything a proposal's removals take away from the collection.
import type { Snapshot } from './types';

export interface RemovalClosure {
  entities: Set<string>;
  relations: Set<string>;
  events: Set<string>;
}

interface Removals {
  entitiesToDelete?: readonly { id: string }[];
  relationsToDelete?: readonly { id: string }[];
  eventsToDelete?: readonly { id: string }[];
}

/**
 * The entities to delete; the relations to delete with every relation that
 * touches one of those entities; the events to delete with every event of
 * one of those entities.
 */
export function removalClosure(proposal: Removals, snapshot: Snapshot): RemovalClosure {
  const entities = new Set((proposal.entitiesToDelete ?? []).map((item) => item.id));
  const relations = new Set((proposal.relationsToDelete ?? []).map((item) => item.id));
  const events = new Set((proposal.eventsToDelete ?? []).map((item) => item.id));
  for (const relation of snapshot.relations) {
    if (entities.has(relation.sourceId) || entities.has(relation.targetId)) relations.add(relation.id);
  }
  for (const event of snapshot.events) {
    if (entities.has(event.entityId)) events.add(event.id);
  }
  return { entities, relations, events };
}
