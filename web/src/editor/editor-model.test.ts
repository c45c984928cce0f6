import { describe, expect, it } from 'vitest';
import { entity, event, field, relation, snapshot } from '../app/test-fixtures';
import type { Snapshot } from '../app/types';
import {
  applyTemplate,
  buildDelete,
  buildSave,
  convertRow,
  deleteQuestion,
  editText,
  fieldRowsOf,
  hasRelations,
  newEntity,
  newEventRow,
  precisionOf,
  setDirection,
  setEventDate,
  setOtherEnd,
  splitTags,
  toggleTag,
  type EditorDraft,
  type FieldRow,
} from './editor-model';

const NOW = '2026-03-01T08:00:00.000Z';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function row(key: string, valueType: string, text: string): FieldRow {
  return { field: field('e', key, '', { valueType }), text };
}

function draftOf(base: Snapshot, id: string, patch: Partial<EditorDraft> = {}): EditorDraft {
  const e = base.entities.find((x) => x.id === id)!;
  return {
    entity: e,
    rows: fieldRowsOf(e),
    tagText: e.tags.join('，'),
    relations: base.relations.filter((r) => r.privacy !== 'SECRET' && (r.sourceId === id || r.targetId === id)),
    events: base.events.filter((ev) => ev.entityId === id),
    ...patch,
  };
}

describe('tags', () => {
  it('splits at both commas and line breaks, dropping blanks and repeats', () => {
    expect(splitTags('a, b，a\nc,, ')).toEqual(['a', 'b', 'c']);
    expect(splitTags('')).toEqual([]);
  });

  it('a chip press toggles every copy of its word', () => {
    expect(toggleTag('主用, 工作，主用', '主用')).toBe('工作');
    expect(toggleTag('工作', '备用')).toBe('工作，备用');
    expect(toggleTag('', '个人')).toBe('个人');
  });
});

describe('row conversion', () => {
  it.each([
    ['number', '1e3', 1000],
    ['number', ' 12.5 ', 12.5],
    ['boolean', 'true', true],
    ['boolean', 'false', false],
    ['json', '{"b":[1,2]}', { b: [1, 2] }],
    ['json', 'null', null],
    ['text', '  kept as typed ', '  kept as typed '],
    ['date', '2027-08', '2027-08'],
    ['url', 'https://x.test', 'https://x.test'],
  ])('%s %j is stored as %j', (valueType, text, value) => {
    expect(convertRow(row(' cost ', valueType, text))).toMatchObject({ key: 'cost', value, valueType });
  });

  it.each([
    ['number', '12abc', ' cost ：请输入数字'],
    ['number', '  ', ' cost ：请输入数字'],
    ['number', 'Infinity', ' cost ：请输入数字'],
    ['boolean', '', ' cost ：请选择是或否'],
    ['json', '{bad', ' cost ：JSON 格式不正确'],
  ])('%s %j fails with the key as typed', (valueType, text, message) => {
    expect(convertRow(row(' cost ', valueType, text))).toBe(message);
  });

  it('edit texts: JSON text for json values, plain text otherwise, empty when missing', () => {
    expect(editText(field('e', 'k', { a: 1 }, { valueType: 'json' }))).toBe('{"a":1}');
    expect(editText(field('e', 'k', null, { valueType: 'json' }))).toBe('null');
    expect(editText(field('e', 'k', 1000, { valueType: 'number' }))).toBe('1000');
    expect(editText(field('e', 'k', null))).toBe('');
    expect(editText(field('e', 'k', true, { valueType: 'boolean' }))).toBe('true');
  });
});

describe('templates', () => {
  it.each([
    ['Account', 'website-account', ['origin', 'username']],
    ['Phone / SIM', 'sim', ['country', 'carrier', 'role']],
    ['Payment Card', 'payment-card', ['issuer', 'last4', 'expires']],
    ['Bank Account', null, []],
    ['constructor', null, []],
  ])('category %s uses template %s', (category, templateId, keys) => {
    const applied = applyTemplate('e', category);
    expect(applied.templateId).toBe(templateId);
    expect(applied.rows.map((r) => r.field.key)).toEqual(keys);
    for (const r of applied.rows) {
      expect(r.field).toMatchObject({ entityId: 'e', value: '', privacy: 'PRIVATE', searchable: true });
      expect(r.field.id).toMatch(/^field-/);
    }
  });
});

describe('save', () => {
  it('a new record with only a name gets the defaults', () => {
    const fresh = { ...newEntity(NOW), name: '  Saily  ' };
    expect(fresh.id.slice(0, 7)).toBe('entity-');
    expect(fresh.id.slice(7)).toMatch(UUID);
    const base = snapshot({ revision: 4 });
    const saved = buildSave(base, { entity: fresh, rows: [], tagText: '', relations: [], events: [] }, NOW) as Snapshot;
    expect(saved.revision).toBe(4);
    expect(saved.entities).toEqual([
      { ...fresh, name: 'Saily', category: 'Account', status: 'ACTIVE', privacy: 'PRIVATE', fields: [], tags: [], updatedAt: NOW },
    ]);
  });

  it('checks rows first, then the name, then repeated keys (SECRET keys too)', () => {
    const e = entity('e', { fields: [field('e', 'pin', 'x', { privacy: 'SECRET' })] });
    const base = snapshot({ entities: [e] });
    const nameless = { ...e, name: ' ' };
    expect(buildSave(base, draftOf(base, 'e', { entity: nameless, rows: [row('n', 'number', 'x')] }), NOW)).toBe('n：请输入数字');
    expect(buildSave(base, draftOf(base, 'e', { entity: nameless }), NOW)).toBe('请输入名称');
    expect(buildSave(base, draftOf(base, 'e', { rows: [row(' pin ', 'text', '1')] }), NOW)).toBe('字段名称不能重复');
  });

  it('keeps SECRET fields and relations unchanged and replaces the rest', () => {
    const secretField = field('e', 'pin', 'x', { privacy: 'SECRET' });
    const e = entity('e', { tags: ['old'], fields: [field('e', 'region', 'JP'), secretField] });
    const hiddenLink = relation('hidden', 'e', 'STORED_IN', 'other', { privacy: 'SECRET' });
    const base = snapshot({
      entities: [entity('first'), e, entity('other')],
      relations: [relation('old', 'e', 'USES', 'other'), hiddenLink, relation('elsewhere', 'first', 'USES', 'other')],
      events: [event('mine', 'e', { dueAt: '2026-01-01' }), event('theirs', 'other')],
    });
    const fresh = relation('new', 'other', 'PAID_BY', 'e');
    const saved = buildSave(
      base,
      draftOf(base, 'e', { tagText: 'a，b', relations: [fresh], events: [], rows: [row('region', 'text', 'US')] }),
      NOW,
    ) as Snapshot;
    expect(saved.entities.map((x) => x.id)).toEqual(['first', 'e', 'other']);
    const stored = saved.entities[1]!;
    expect(stored.tags).toEqual(['a', 'b']);
    expect(stored.fields.map((f) => [f.key, f.value])).toEqual([['region', 'US'], ['pin', 'x']]);
    expect(stored.fields[1]).toBe(secretField);
    expect(saved.relations.map((r) => r.id)).toEqual(['hidden', 'elsewhere', 'new']);
    expect(saved.events.map((ev) => ev.id)).toEqual(['theirs']);
  });

  it('event dates set their precision; an empty date is saved as none', () => {
    expect([precisionOf('2027'), precisionOf('2027-08'), precisionOf('2027-08-15'), precisionOf('')]).toEqual(['year', 'month', 'day', 'day']);
    const typed = setEventDate(newEventRow('e'), '2027-08');
    expect(typed).toMatchObject({ dueAt: '2027-08', duePrecision: 'month', type: 'REMINDER', policy: 'MANUAL', status: 'UPCOMING' });
    const base = snapshot({ entities: [entity('e')] });
    const cleared = setEventDate(typed, '');
    const saved = buildSave(base, draftOf(base, 'e', { events: [cleared] }), NOW) as Snapshot;
    expect(saved.events[0]!.dueAt).toBeNull();
    expect(saved.events[0]).not.toHaveProperty('duePrecision');
  });
});

describe('relation rows', () => {
  it('switching the direction keeps the other end; changing the other end keeps this one', () => {
    const out = relation('r', 'me', 'USES', 'you');
    expect(setDirection(out, 'me', false)).toMatchObject({ sourceId: 'you', targetId: 'me' });
    expect(setDirection(out, 'me', true)).toMatchObject({ sourceId: 'me', targetId: 'you' });
    expect(setOtherEnd(out, 'me', 'them')).toMatchObject({ sourceId: 'me', targetId: 'them' });
    expect(setOtherEnd(setDirection(out, 'me', false), 'me', 'them')).toMatchObject({ sourceId: 'them', targetId: 'me' });
  });
});

describe('delete', () => {
  it('removes the record with all its relations (SECRET ones too) and events', () => {
    const base = snapshot({
      entities: [entity('e'), entity('other')],
      relations: [relation('hidden', 'other', 'STORED_IN', 'e', { privacy: 'SECRET' }), relation('keep', 'other', 'USES', 'other')],
      events: [event('mine', 'e'), event('theirs', 'other')],
    });
    expect(hasRelations(base, 'e')).toBe(true);
    const removed = buildDelete(base, 'e');
    expect(removed.entities.map((x) => x.id)).toEqual(['other']);
    expect(removed.relations.map((r) => r.id)).toEqual(['keep']);
    expect(removed.events.map((ev) => ev.id)).toEqual(['theirs']);
    expect(hasRelations(snapshot({ entities: [entity('lone')] }), 'lone')).toBe(false);
  });

  it('asks differently with and without relations', () => {
    expect(deleteQuestion('Old SIM', true)).toBe('删除“Old SIM”并解除它的全部关联？其他记录保留。');
    expect(deleteQuestion('Old SIM', false)).toBe('删除“Old SIM”？');
  });
});
