// What the Home page and the memory detail derive from the snapshot.

import { compareText } from '../app/state';
import { isSecret, type Capture, type Entity, type Event, type Field, type JsonValue, type Relation, type Snapshot } from '../app/types';
import { entitiesById, perSnapshot, secretEntityIds, visibleEntities, visibleEntityById } from '../app/per-snapshot';
import { DETAIL_SOURCE_WORDS, NOT_RENEWED } from '../labels/labels';
import { searchEntries, valueText } from './search';

export const RECENT_COUNT = 6;
export const SOONEST_COUNT = 4;
export const UNKNOWN_RECORD = '未知记忆';

export const recentRecords = perSnapshot((snapshot): readonly Entity[] =>
  [...visibleEntities(snapshot)].sort((a, b) => compareText(b.updatedAt, a.updatedAt)).slice(0, RECENT_COUNT),
);

export const soonestEvents = perSnapshot((snapshot): readonly Event[] => {
  const secret = secretEntityIds(snapshot);
  return snapshot.events
    .filter((event) => (event.status === 'UPCOMING' || event.status === 'UNKNOWN') && !secret.has(event.entityId))
    .sort((a, b) => compareText(a.dueAt || '9999', b.dueAt || '9999'))
    .slice(0, SOONEST_COUNT);
});

/** The line of an event row on Home: its date and what is due. */
export function eventDueWord(event: Event): string {
  if (event.policy === 'DO_NOT_RENEW') return NOT_RENEWED;
  if (event.type === 'EXPIRY') return '到期';
  return '待处理';
}

/** The region, country or provider shown beside a recent record. */
export function placeOf(entity: Entity): string {
  const field = entity.fields.find(
    (f) => !isSecret(f) && (f.key === 'region' || f.key === 'country' || f.key === 'provider'),
  );
  return field ? valueText(field.value) : '';
}

/** The first character of a name, upper-cased, as a row's icon. */
export function initialOf(name: string): string {
  const first = Array.from(name)[0] ?? '';
  return first.toUpperCase();
}

export function entityName(snapshot: Snapshot, id: string): string {
  return entitiesById(snapshot).get(id)?.name ?? UNKNOWN_RECORD;
}

/** The memory list: the local search, then the group filter. */
export function memoryList(
  snapshot: Snapshot,
  question: string,
  interpretation: { search: string; region: string } | null,
  group: string,
): Entity[] {
  const found = interpretation
    ? searchEntries(snapshot, interpretation.search, interpretation.region)
    : searchEntries(snapshot, question, '');
  return (group === '' ? found : found.filter((entry) => entry.group === group)).map((entry) => entry.entity);
}

/** The entity of the memory detail, unless it is missing or SECRET. */
export function detailRecord(snapshot: Snapshot, id: string): Entity | null {
  return id === '' ? null : visibleEntityById(snapshot, id);
}

/** A field value as the detail shows it. */
export function fieldValueText(value: JsonValue | undefined): string {
  if (value === undefined) return '';
  if (Array.isArray(value)) return value.map((item) => valueText(item)).join(' · ');
  return valueText(value);
}

export function visibleFields(entity: Entity): Field[] {
  return entity.fields.filter((field) => !isSecret(field));
}

export interface DetailRelation {
  relation: Relation;
  outgoing: boolean;
  otherId: string;
}

/** Relations shown in the detail: non-SECRET, with no SECRET entity at either end. */
export function detailRelations(snapshot: Snapshot, entityId: string): DetailRelation[] {
  const secret = secretEntityIds(snapshot);
  const rows: DetailRelation[] = [];
  for (const relation of snapshot.relations) {
    if (isSecret(relation) || secret.has(relation.sourceId) || secret.has(relation.targetId)) continue;
    if (relation.sourceId === entityId) rows.push({ relation, outgoing: true, otherId: relation.targetId });
    else if (relation.targetId === entityId) rows.push({ relation, outgoing: false, otherId: relation.sourceId });
  }
  return rows;
}

export function entityEvents(snapshot: Snapshot, entityId: string): Event[] {
  return snapshot.events.filter((event) => event.entityId === entityId);
}

/** The captured texts that confirmed proposals about this entity came from. */
export function sourceCaptures(snapshot: Snapshot, entityId: string): Capture[] {
  const captures = snapshot.captures ?? [];
  const result: Capture[] = [];
  for (const record of snapshot.proposals ?? []) {
    if (record.status !== 'CONFIRMED' || !record.entityIds.includes(entityId)) continue;
    const capture = captures.find((c) => c.id === record.captureId);
    if (capture) result.push(capture);
  }
  return result;
}

export function captureSourceWord(inputType: string): string {
  return DETAIL_SOURCE_WORDS.get(inputType) ?? '';
}

export function policyWord(policy: string | null): string {
  if (policy === 'DO_NOT_RENEW') return NOT_RENEWED;
  return policy ?? '';
}

/** The first `max` UTF-16 units of a text, never ending inside a surrogate pair. */
export function cutText(text: string, max: number): string {
  if (text.length <= max) return text;
  const last = text.charCodeAt(max - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? max - 1 : max);
}
