// Which stored records go to the model with a captured text.
import { deleteIntent } from './words';
import { reducedType } from './vocabulary';
import { isVisible, SECRET, type Entity, type Snapshot } from './types';

export const MAX_CONTEXT_ENTITIES = 12;
export const MAX_FIELD_KEYS = 50;
export const MAX_CONTEXT_RELATIONS = 30;
export const MAX_CONTEXT_EVENTS = 20;

export interface ContextEntity {
  id: string;
  name: string;
  type: string;
  status: string;
  fieldKeys?: string[];
}

export interface ContextRelation {
  id: string;
  from: string;
  to: string;
  type: string;
}

export interface ContextEvent {
  id: string;
  entityRef: string;
  type: string;
  dueAt: string;
}

export interface CaptureContext {
  deleteIntent: boolean;
  entities: ContextEntity[];
  relations: ContextRelation[];
  events: ContextEvent[];
}

const TOKEN = /[a-z0-9@._+-]{3,}|[\u4e00-\u9fff]{2,}/g;

/**
 * The words of a text: maximal runs of at least three of a-z, 0-9, "@", ".",
 * "_", "+", "-", and maximal runs of at least two CJK unified ideographs, in
 * lower case, repeats kept.
 */
export function tokens(text: string): string[] {
  return text.toLowerCase().match(TOKEN) ?? [];
}

/** How many tokens the name contains or are contained in it. */
export function score(name: string, textTokens: readonly string[]): number {
  const lower = name.toLowerCase();
  let total = 0;
  for (const token of textTokens) {
    if (lower.includes(token) || token.includes(lower)) total++;
  }
  return total;
}

/** The visible entities that share words with the text, best first, at most twelve. */
export function selectEntities(text: string, snapshot: Snapshot): Entity[] {
  const textTokens = tokens(text);
  const scored: { entity: Entity; score: number }[] = [];
  for (const entity of snapshot.entities) {
    if (!isVisible(entity)) continue;
    const value = score(entity.name, textTokens);
    if (value > 0) scored.push({ entity, score: value });
  }
  // Array.prototype.sort is stable, so equal scores keep snapshot order.
  scored.sort((a, b) => b.score - a.score);
  return scored.slice(0, MAX_CONTEXT_ENTITIES).map((item) => item.entity);
}

function contextEntity(entity: Entity, withFieldKeys: boolean): ContextEntity {
  const item: ContextEntity = {
    id: entity.id,
    name: entity.name,
    type: reducedType(entity.category),
    status: entity.status,
  };
  if (withFieldKeys) {
    item.fieldKeys = entity.fields
      .filter((field) => field.privacy !== SECRET)
      .map((field) => field.key)
      .slice(0, MAX_FIELD_KEYS);
  }
  return item;
}

/** The records sent with a captured text; relations and events only with delete intent. */
export function buildContext(text: string, snapshot: Snapshot): CaptureContext {
  const intent = deleteIntent(text);
  const selected = selectEntities(text, snapshot);
  const entities = selected.map((entity) => contextEntity(entity, intent));
  if (!intent) return { deleteIntent: false, entities, relations: [], events: [] };
  const ids = new Set(selected.map((entity) => entity.id));
  const relations = snapshot.relations
    .filter((relation) => relation.privacy !== SECRET && ids.has(relation.sourceId) && ids.has(relation.targetId))
    .slice(0, MAX_CONTEXT_RELATIONS)
    .map((relation) => ({ id: relation.id, from: relation.sourceId, to: relation.targetId, type: relation.type }));
  const events = snapshot.events
    .filter((event) => ids.has(event.entityId))
    .slice(0, MAX_CONTEXT_EVENTS)
    .map((event) => ({ id: event.id, entityRef: event.entityId, type: event.type, dueAt: event.dueAt ?? '' }));
  return { deleteIntent: true, entities, relations, events };
}
