// The record editor's data: its type templates, the rows it edits,
// and the snapshot it builds for a save or a delete. SECRET fields and
// relations never become rows and pass through unchanged.

import { recordId } from '../app/ids';
import { isSecret, type Entity, type Event, type Field, type JsonValue, type Relation, type Snapshot } from '../app/types';

export interface Template {
  id: string;
  category: string;
  fields: readonly (readonly [string, string])[];
}

export const TEMPLATES: readonly Template[] = [
  { id: 'email', category: 'Email', fields: [['address', 'text'], ['provider', 'text'], ['region', 'text']] },
  { id: 'identity', category: 'Identity', fields: [['provider', 'text'], ['region', 'text'], ['role', 'text']] },
  { id: 'website-account', category: 'Website Account', fields: [['origin', 'url'], ['username', 'text']] },
  { id: 'server', category: 'Server', fields: [['provider', 'text'], ['region', 'text'], ['role', 'text']] },
  { id: 'domain', category: 'Domain', fields: [['fqdn', 'text'], ['registrar', 'text']] },
  { id: 'sim', category: 'SIM', fields: [['country', 'text'], ['carrier', 'text'], ['role', 'text']] },
  { id: 'subscription', category: 'Subscription', fields: [['provider', 'text'], ['cost', 'text'], ['renewal', 'text']] },
  { id: 'project', category: 'Project', fields: [['purpose', 'text'], ['url', 'url']] },
  { id: 'repository', category: 'Repository', fields: [['host', 'text'], ['url', 'url']] },
  { id: 'ai-provider-account', category: 'AI Provider Account', fields: [['provider', 'text'], ['plan', 'text'], ['role', 'text']] },
  { id: 'payment-card', category: 'Payment Card', fields: [['issuer', 'text'], ['last4', 'text'], ['expires', 'date']] },
];

const TEMPLATE_FALLBACK: ReadonlyMap<string, string> = new Map([
  ['Account', 'Website Account'],
  ['Phone / SIM', 'SIM'],
]);

export const NUMBER_NEEDED = '：请输入数字';
export const BOOLEAN_NEEDED = '：请选择是或否';
export const JSON_NEEDED = '：JSON 格式不正确';
export const NAME_NEEDED = '请输入名称';
export const DUPLICATE_KEY = '字段名称不能重复';

/** A field under edit: the field and the text in its value input. */
export interface FieldRow {
  field: Field;
  text: string;
}

export function deepCopy<T>(value: T): T {
  return structuredClone(value);
}

/** The list with the item at `index` replaced by `change` of it. */
export function replaceAt<T>(list: readonly T[], index: number, change: (item: T) => T): T[] {
  return list.map((item, i) => (i === index ? change(item) : item));
}

export function newEntity(now: string): Entity {
  return {
    id: recordId('entity'),
    name: '',
    templateId: null,
    category: 'Account',
    status: 'ACTIVE',
    privacy: 'PRIVATE',
    tags: [],
    fields: [],
    createdAt: now,
    updatedAt: now,
  };
}

/** The text a field's value input starts with. */
export function editText(field: Field): string {
  const value = field.value as JsonValue | undefined;
  if (field.valueType === 'json') return value === undefined ? '' : JSON.stringify(value);
  if (value === undefined || value === null) return '';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

export function fieldRowsOf(entity: Entity): FieldRow[] {
  return entity.fields.filter((field) => !isSecret(field)).map((field) => ({ field: deepCopy(field), text: editText(field) }));
}

export function newFieldRow(entityId: string): FieldRow {
  return {
    field: { id: recordId('field'), entityId, key: '', valueType: 'text', value: '', privacy: 'PRIVATE', searchable: true },
    text: '',
  };
}

const TAG_SEPARATORS = /[,，\r\n]/;

/** Tags from the tag text: split, trimmed, empty and repeated parts dropped. */
export function splitTags(text: string): string[] {
  const tags: string[] = [];
  for (const part of text.split(TAG_SEPARATORS)) {
    const tag = part.trim();
    if (tag !== '' && !tags.includes(tag)) tags.push(tag);
  }
  return tags;
}

/** A tag chip press: removes every copy of the word, or appends it. */
export function toggleTag(text: string, word: string): string {
  const parts = text
    .split(TAG_SEPARATORS)
    .map((part) => part.trim())
    .filter((part) => part !== '');
  const next = parts.includes(word) ? parts.filter((part) => part !== word) : [...parts, word];
  return next.join('，');
}

export function templateFor(category: string): Template | null {
  const direct = TEMPLATES.find((template) => template.category === category);
  if (direct) return direct;
  const fallback = TEMPLATE_FALLBACK.get(category);
  return fallback === undefined ? null : (TEMPLATES.find((template) => template.category === fallback) ?? null);
}

/** The template's id (or null) and the rows that replace every field row. */
export function applyTemplate(entityId: string, category: string): { templateId: string | null; rows: FieldRow[] } {
  const template = templateFor(category);
  if (!template) return { templateId: null, rows: [] };
  const rows = template.fields.map(([key, valueType]) => ({
    field: { id: recordId('field'), entityId, key, valueType, value: '', privacy: 'PRIVATE', searchable: true },
    text: '',
  }));
  return { templateId: template.id, rows };
}

/** A field row turned into the field to store, or the message that stops the save. */
export function convertRow(row: FieldRow): Field | string {
  const { field, text } = row;
  let value: JsonValue;
  switch (field.valueType) {
    case 'number': {
      const number = text.trim() === '' ? Number.NaN : Number(text);
      if (!Number.isFinite(number)) return `${field.key}${NUMBER_NEEDED}`;
      value = number;
      break;
    }
    case 'boolean':
      if (text !== 'true' && text !== 'false') return `${field.key}${BOOLEAN_NEEDED}`;
      value = text === 'true';
      break;
    case 'json':
      try {
        value = JSON.parse(text) as JsonValue;
      } catch {
        return `${field.key}${JSON_NEEDED}`;
      }
      break;
    default:
      value = text;
  }
  return { ...field, key: field.key.trim(), value };
}

/** duePrecision for a typed event date. */
export function precisionOf(text: string): 'year' | 'month' | 'day' {
  if (text.length === 4) return 'year';
  if (text.length === 7) return 'month';
  return 'day';
}

export function newRelationRow(entityId: string, otherId: string, now: string): Relation {
  return {
    id: recordId('relation'),
    sourceId: entityId,
    type: 'RELATED_TO',
    targetId: otherId,
    note: null,
    privacy: 'PRIVATE',
    createdAt: now,
  };
}

export function isOutgoing(relation: Relation, entityId: string): boolean {
  return relation.sourceId === entityId;
}

export function otherEnd(relation: Relation, entityId: string): string {
  return relation.sourceId === entityId ? relation.targetId : relation.sourceId;
}

/** Sets which end is this entity, keeping the other end. */
export function setDirection(relation: Relation, entityId: string, outgoing: boolean): Relation {
  const other = otherEnd(relation, entityId);
  return outgoing ? { ...relation, sourceId: entityId, targetId: other } : { ...relation, sourceId: other, targetId: entityId };
}

/** Replaces the end that is not this entity. */
export function setOtherEnd(relation: Relation, entityId: string, otherId: string): Relation {
  return isOutgoing(relation, entityId) ? { ...relation, targetId: otherId } : { ...relation, sourceId: otherId };
}

export function newEventRow(entityId: string): Event {
  return {
    id: recordId('event'),
    entityId,
    type: 'REMINDER',
    dueAt: '',
    recurrence: null,
    policy: 'MANUAL',
    status: 'UPCOMING',
    note: null,
  };
}

export function setEventDate(event: Event, text: string): Event {
  return { ...event, dueAt: text, duePrecision: precisionOf(text) };
}

export interface EditorDraft {
  entity: Entity;
  rows: FieldRow[];
  tagText: string;
  relations: Relation[];
  events: Event[];
}

/** The snapshot to save, or the message that stops the save. */
export function buildSave(base: Snapshot, draft: EditorDraft, now: string): Snapshot | string {
  const fields: Field[] = [];
  for (const row of draft.rows) {
    const converted = convertRow(row);
    if (typeof converted === 'string') return converted;
    fields.push(converted);
  }
  const name = draft.entity.name.trim();
  if (name === '') return NAME_NEEDED;
  const secretFields = draft.entity.fields.filter(isSecret);
  const allFields = [...fields, ...secretFields];
  const keys = new Set<string>();
  for (const field of allFields) {
    if (keys.has(field.key)) return DUPLICATE_KEY;
    keys.add(field.key);
  }
  const entity: Entity = { ...draft.entity, name, tags: splitTags(draft.tagText), fields: allFields, updatedAt: now };
  const id = entity.id;
  const entities = base.entities.some((e) => e.id === id)
    ? base.entities.map((e) => (e.id === id ? entity : e))
    : [...base.entities, entity];
  const relations = [
    ...base.relations.filter((r) => isSecret(r) || (r.sourceId !== id && r.targetId !== id)),
    ...draft.relations,
  ];
  const events = [
    ...base.events.filter((e) => e.entityId !== id),
    ...draft.events.map((event) => {
      if (event.dueAt !== null && event.dueAt !== '') return event;
      const { duePrecision: _dropped, ...undated } = event;
      return { ...undated, dueAt: null };
    }),
  ];
  return { ...base, entities, relations, events };
}

export function hasRelations(snapshot: Snapshot, entityId: string): boolean {
  return snapshot.relations.some((r) => r.sourceId === entityId || r.targetId === entityId);
}

/** The snapshot without the entity, its relations (SECRET ones too) and its events. */
export function buildDelete(base: Snapshot, entityId: string): Snapshot {
  return {
    ...base,
    entities: base.entities.filter((e) => e.id !== entityId),
    relations: base.relations.filter((r) => r.sourceId !== entityId && r.targetId !== entityId),
    events: base.events.filter((e) => e.entityId !== entityId),
  };
}

export function deleteQuestion(name: string, linked: boolean): string {
  return linked ? `删除“${name}”并解除它的全部关联？其他记录保留。` : `删除“${name}”？`;
}
