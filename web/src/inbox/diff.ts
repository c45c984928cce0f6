// The proposal diff: every change a proposal would make, against the records
// as they are now, in the order the review panel shows them.
import { uuid4 } from '../app/ids';
import { UNDATED } from '../labels/dates';
import { fieldKeyLabel } from '../labels/labels';
import { DIFF_ROW_LABELS, DIFF_STATUS_WORDS, DIFF_WORDS, type DiffKind } from '../labels/review-labels';
import { removalClosure } from '../pipeline/closure';
import { isVisible, SECRET, type Entity, type Field, type Proposal, type ProposedEntity, type Snapshot } from '../pipeline/types';

export type { DiffKind };
export type DiffCategory = '记忆' | '关联' | '生命周期';

export interface DiffRow {
  key: string;
  before?: string;
  after?: string;
}

export interface DiffItem {
  id: string;
  kind: DiffKind;
  label: string;
  category: DiffCategory;
  automatic: boolean;
  rows: DiffRow[];
}

export const SECRET_OVERWRITE = 'AI 不可覆盖秘密字段';
const ATTRIBUTE = 'attribute:';

/** The display word of a relation type, event type or policy; other words as they are. */
export function displayWord(word: string): string {
  return DIFF_WORDS.get(word) ?? word;
}

export function rowLabel(key: string): string {
  const fixed = DIFF_ROW_LABELS.get(key);
  if (fixed !== undefined) return fixed;
  return fieldKeyLabel(key.startsWith(ATTRIBUTE) ? key.slice(ATTRIBUTE.length) : key);
}

const POINT_IN_TIME = /^[0-9]{4}-[0-9]{2}-[0-9]{2}T/;

/** A row value as the panel shows it. */
export function displayValue(key: string, value: string): string {
  let shown = value;
  if (key === 'dueAt' && POINT_IN_TIME.test(value) && !Number.isNaN(Date.parse(value))) {
    shown = new Date(value).toLocaleString('zh-CN', { hour12: false });
  } else if (key === 'relation' || key === 'event' || key === 'policy') {
    shown = displayWord(value);
  }
  return shown === '' ? '（空）' : shown;
}

/** A field value as text: a list joined by "、", 是 / 否, other objects and null as JSON. */
export function valueText(value: unknown): string {
  if (Array.isArray(value)) return value.map((item) => (typeof item === 'string' ? item : JSON.stringify(item))).join('、');
  if (value === true) return '是';
  if (value === false) return '否';
  if (value === null || value === undefined) return 'null';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

function notesText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value === null || value === undefined) return '';
  return valueText(value);
}

function valueTypeOf(value: unknown): string {
  if (typeof value === 'number') return 'number';
  if (typeof value === 'boolean') return 'boolean';
  if (Array.isArray(value)) return 'json';
  return 'text';
}

/** The entity as it would be after the proposed change; fails on a SECRET field of a written key. */
export function entityPreview(entity: Entity, proposed: ProposedEntity): Entity {
  const removed = new Set(proposed.attributesToRemove ?? []);
  const fields: Field[] = entity.fields.filter((field) => !removed.has(field.key)).map((field) => ({ ...field }));
  const values: [string, unknown][] = Object.entries(proposed.attributes);
  if (proposed.notes !== '') {
    const current = notesText(fields.find((field) => field.key === 'notes')?.value);
    const notes =
      current !== '' && !current.includes(proposed.notes) ? `${current}\n${proposed.notes}` : current !== '' ? current : proposed.notes;
    values.push(['notes', notes]);
  }
  for (const [key, value] of values) {
    const at = fields.findIndex((field) => field.key === key);
    const existing = fields[at];
    if (existing?.privacy === SECRET) throw new Error(SECRET_OVERWRITE);
    const valueType = valueTypeOf(value);
    if (existing) {
      fields[at] = { ...existing, value: value as Field['value'], valueType };
    } else {
      fields.push({
        id: `field-${uuid4()}`,
        entityId: entity.id,
        key,
        value: value as Field['value'],
        valueType,
        privacy: 'PRIVATE',
        searchable: true,
      });
    }
  }
  return { ...entity, name: proposed.name.trim(), status: proposed.status, fields };
}

interface Row {
  key: string;
  text: string;
}

export function entityRows(entity: Entity): Row[] {
  const rows: Row[] = [
    { key: 'name', text: entity.name },
    { key: 'type', text: entity.category },
    { key: 'status', text: DIFF_STATUS_WORDS.get(entity.status) ?? entity.status },
  ];
  for (const field of entity.fields) {
    if (field.privacy !== SECRET) rows.push({ key: ATTRIBUTE + field.key, text: valueText(field.value) });
  }
  return rows;
}

/** The rows whose texts differ: the before keys first, then those only after has. */
export function changeRows(before: readonly Row[], after: readonly Row[]): DiffRow[] {
  const beforeTexts = new Map<string, string>();
  for (const row of before) if (!beforeTexts.has(row.key)) beforeTexts.set(row.key, row.text);
  const afterTexts = new Map<string, string>();
  for (const row of after) if (!afterTexts.has(row.key)) afterTexts.set(row.key, row.text);
  const keys = [...beforeTexts.keys(), ...[...afterTexts.keys()].filter((key) => !beforeTexts.has(key))];
  const rows: DiffRow[] = [];
  for (const key of keys) {
    const was = beforeTexts.get(key);
    const will = afterTexts.get(key);
    if (was === will) continue;
    const row: DiffRow = { key };
    if (was !== undefined) row.before = was;
    if (will !== undefined) row.after = will;
    rows.push(row);
  }
  return rows;
}

function emptyRecord(id: string, category: string): Entity {
  return {
    id,
    name: '',
    templateId: null,
    category,
    status: '',
    privacy: 'PRIVATE',
    tags: [],
    fields: [],
    createdAt: '',
    updatedAt: '',
  };
}

/** The id of a new relation item: from, type and to joined by ":". */
export function relationItemId(relation: { from: string; type: string; to: string }): string {
  return `${relation.from}:${relation.type}:${relation.to}`;
}

/** The id of a new event item: entity, type and date joined by ":". */
export function eventItemId(event: { entityRef: string; type: string; dueAt: string }): string {
  return `${event.entityRef}:${event.type}:${event.dueAt}`;
}

/** Every change of the working copy against the snapshot, in display order. */
export function proposalDiff(proposal: Proposal, snapshot: Snapshot): DiffItem[] {
  const visible = snapshot.entities.filter(isVisible);
  const visibleById = new Map(visible.map((entity) => [entity.id, entity]));
  const names = new Map(visible.map((entity) => [entity.id, entity.name]));
  for (const item of proposal.entitiesToCreate) {
    if (item.ref !== undefined && !names.has(item.ref)) names.set(item.ref, item.name);
  }
  const items: DiffItem[] = [];

  for (const item of proposal.entitiesToCreate) {
    const preview = entityPreview(emptyRecord(item.ref ?? '', item.type), item);
    items.push({
      id: item.ref ?? '',
      kind: 'add',
      label: item.name,
      category: '记忆',
      automatic: false,
      rows: changeRows([], entityRows(preview)),
    });
  }

  for (const update of proposal.entitiesToUpdate) {
    const entity = visibleById.get(update.id ?? '');
    if (!entity) continue;
    const rows = changeRows(entityRows(entity), entityRows(entityPreview(entity, update)));
    if (rows.length > 0) items.push({ id: entity.id, kind: 'update', label: entity.name, category: '记忆', automatic: false, rows });
  }

  const closure = removalClosure(proposal, snapshot);
  for (const entity of visible) {
    if (!closure.entities.has(entity.id)) continue;
    const rows = entityRows(entity).map((row) => ({ key: row.key, before: row.text }));
    items.push({ id: entity.id, kind: 'remove', label: entity.name, category: '记忆', automatic: false, rows });
  }

  for (const relation of proposal.relationsToCreate) {
    const exists = snapshot.relations.some(
      (stored) => stored.sourceId === relation.from && stored.targetId === relation.to && stored.type === relation.type,
    );
    if (exists) continue;
    const rows: DiffRow[] = [{ key: 'relation', after: relation.type }];
    if (relation.note !== '') rows.push({ key: 'notes', after: relation.note });
    items.push({
      id: relationItemId(relation),
      kind: 'add',
      label: `${names.get(relation.from) ?? relation.from} → ${names.get(relation.to) ?? relation.to}`,
      category: '关联',
      automatic: false,
      rows,
    });
  }

  for (const relation of snapshot.relations) {
    if (!closure.relations.has(relation.id) || relation.privacy === SECRET) continue;
    const source = names.get(relation.sourceId);
    const target = names.get(relation.targetId);
    if (source === undefined || target === undefined || !visibleById.has(relation.sourceId) || !visibleById.has(relation.targetId)) {
      continue;
    }
    const rows: DiffRow[] = [{ key: 'relation', before: relation.type }];
    if (relation.note) rows.push({ key: 'notes', before: relation.note });
    items.push({
      id: relation.id,
      kind: 'remove',
      label: `${source} → ${target}`,
      category: '关联',
      automatic: closure.entities.has(relation.sourceId) || closure.entities.has(relation.targetId),
      rows,
    });
  }

  for (const event of proposal.eventsToCreate) {
    const exists = snapshot.events.some(
      (stored) =>
        stored.entityId === event.entityRef &&
        stored.type === event.type &&
        (stored.dueAt ?? '') === event.dueAt &&
        stored.policy === event.policy,
    );
    if (exists) continue;
    const rows: DiffRow[] = [
      { key: 'event', after: event.type },
      { key: 'dueAt', after: event.dueAt === '' ? UNDATED : event.dueAt },
      { key: 'policy', after: event.policy },
    ];
    if (event.note !== '') rows.push({ key: 'notes', after: event.note });
    items.push({
      id: eventItemId(event),
      kind: 'add',
      label: names.get(event.entityRef) ?? event.entityRef,
      category: '生命周期',
      automatic: false,
      rows,
    });
  }

  for (const event of snapshot.events) {
    if (!closure.events.has(event.id)) continue;
    const label = visibleById.get(event.entityId)?.name;
    if (label === undefined) continue;
    const rows: DiffRow[] = [
      { key: 'event', before: event.type },
      { key: 'dueAt', before: event.dueAt ? event.dueAt : UNDATED },
    ];
    if (event.policy) rows.push({ key: 'policy', before: event.policy });
    if (event.recurrence) rows.push({ key: 'recurrence', before: event.recurrence });
    if (event.note) rows.push({ key: 'notes', before: event.note });
    items.push({
      id: event.id,
      kind: 'remove',
      label,
      category: '生命周期',
      automatic: closure.entities.has(event.entityId),
      rows,
    });
  }
  return items;
}

/** The three parts of the summary line: additions, updates, removals (automatic ones count). */
export function diffSummary(items: readonly DiffItem[]): [string, string, string] {
  const count = (kind: DiffKind) => items.filter((item) => item.kind === kind).length;
  return [`＋ ${count('add')} 新增`, `↔ ${count('update')} 修改`, `－ ${count('remove')} 删除`];
}
