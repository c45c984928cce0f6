// The proposal that the capture pipeline builds and the Inbox edits, with the
// record types of the collection that both read.

export type { AiConfig, Capture, Entity, Event, Field, JsonValue, ProposalRecord, Relation, Snapshot } from '../app/types';
import type { Entity, Snapshot } from '../app/types';

export type AttributeValue = string | number | boolean | string[];

/** One new entity (with `ref`) or one update (with `id`). */
export interface ProposedEntity {
  ref?: string;
  id?: string;
  expectedUpdatedAt?: string;
  name: string;
  type: string;
  status: string;
  attributes: Record<string, AttributeValue>;
  notes: string;
  evidence: string;
  attributesToRemove?: string[];
}

export interface ProposedRelation {
  from: string;
  to: string;
  type: string;
  note: string;
  evidence: string;
}

export interface ProposedEvent {
  entityRef: string;
  type: string;
  dueAt: string;
  precision: string;
  policy: string;
  note: string;
  evidence: string;
}

export interface ProposedRemoval {
  id: string;
  expectedUpdatedAt?: string;
  evidence: string;
}

export interface Proposal {
  entitiesToCreate: ProposedEntity[];
  entitiesToUpdate: ProposedEntity[];
  relationsToCreate: ProposedRelation[];
  eventsToCreate: ProposedEvent[];
  uncertainty: string[];
  entitiesToDelete?: ProposedRemoval[];
  relationsToDelete?: ProposedRemoval[];
  eventsToDelete?: ProposedRemoval[];
}

/** A result that is either a value or exactly one user-facing message. */
export type Outcome<T> = { ok: true; value: T } | { ok: false; message: string };

export const SECRET = 'SECRET';

/** Records whose privacy is not SECRET: the only ones shown or sent to the model. */
export function isVisible(record: { privacy: string }): boolean {
  return record.privacy !== SECRET;
}

export function visibleEntities(snapshot: Snapshot): Entity[] {
  return snapshot.entities.filter(isVisible);
}
