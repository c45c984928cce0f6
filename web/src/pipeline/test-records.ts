// Small record builders for the tests of the pipeline and the Inbox.
import type { Entity, Event, Field, Proposal, Relation, Snapshot } from './types';

export function field(entityId: string, key: string, value: unknown, privacy = 'PRIVATE'): Field {
  const valueType = typeof value === 'number' ? 'number' : typeof value === 'boolean' ? 'boolean' : Array.isArray(value) ? 'json' : 'text';
  return { id: `field-${entityId}-${key}`, entityId, key, valueType, value: value as Field['value'], privacy, searchable: true };
}

export function entity(
  id: string,
  name: string,
  category = 'Generic',
  options: { privacy?: string; status?: string; fields?: [string, unknown, string?][]; updatedAt?: string } = {},
): Entity {
  return {
    id,
    name,
    templateId: null,
    category,
    status: options.status ?? 'ACTIVE',
    privacy: options.privacy ?? 'PRIVATE',
    tags: [],
    fields: (options.fields ?? []).map(([key, value, privacy]) => field(id, key, value, privacy)),
    createdAt: '2025-01-01T00:00:00Z',
    updatedAt: options.updatedAt ?? `2025-01-02T00:00:00Z#${id}`,
  };
}

export function relation(id: string, sourceId: string, type: string, targetId: string, privacy = 'PRIVATE', note: string | null = null): Relation {
  return { id, sourceId, type, targetId, note, privacy, createdAt: '2025-01-01T00:00:00Z' };
}

export function event(id: string, entityId: string, type: string, options: Partial<Event> = {}): Event {
  return { id, entityId, type, dueAt: null, recurrence: null, policy: null, status: 'UPCOMING', note: null, ...options };
}

export function snapshot(entities: Entity[], relations: Relation[] = [], events: Event[] = [], revision = 7): Snapshot {
  return { revision, entities, relations, events };
}

export function proposal(parts: Partial<Proposal> = {}): Proposal {
  return { entitiesToCreate: [], entitiesToUpdate: [], relationsToCreate: [], eventsToCreate: [], uncertainty: [], ...parts };
}
