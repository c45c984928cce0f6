// Small record builders for the front-end's tests.

import type { Capture, Entity, Event, Field, ProposalRecord, Relation, Snapshot } from './types';

export function entity(id: string, extra: Partial<Entity> = {}): Entity {
  return {
    id,
    name: id,
    templateId: null,
    category: 'Account',
    status: 'ACTIVE',
    privacy: 'PRIVATE',
    tags: [],
    fields: [],
    createdAt: '2026-01-01T00:00:00Z',
    updatedAt: '2026-01-01T00:00:00Z',
    ...extra,
  };
}

export function field(entityId: string, key: string, value: Field['value'], extra: Partial<Field> = {}): Field {
  return { id: `${entityId}-${key}`, entityId, key, valueType: 'text', value, privacy: 'PRIVATE', searchable: true, ...extra };
}

export function relation(id: string, sourceId: string, type: string, targetId: string, extra: Partial<Relation> = {}): Relation {
  return { id, sourceId, type, targetId, note: null, privacy: 'PRIVATE', createdAt: '2026-01-01T00:00:00Z', ...extra };
}

export function event(id: string, entityId: string, extra: Partial<Event> = {}): Event {
  return { id, entityId, type: 'REMINDER', dueAt: null, recurrence: null, policy: null, status: 'UPCOMING', note: null, ...extra };
}

export function capture(id: string, timestamp: string, extra: Partial<Capture> = {}): Capture {
  return { id, rawText: `text of ${id}`, inputType: 'text', timestamp, status: 'PENDING', ...extra };
}

export function record(id: string, captureId: string, extra: Partial<ProposalRecord> = {}): ProposalRecord {
  return { id, captureId, status: 'PENDING', content: {}, provider: 'm', createdAt: '2026-01-01T00:00:00Z', entityIds: [], ...extra };
}

export function snapshot(extra: Partial<Snapshot> = {}): Snapshot {
  return { revision: 1, entities: [], relations: [], events: [], ...extra };
}
