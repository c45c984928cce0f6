import { describe, expect, test } from 'vitest';
import { MANY_ACCOUNTS_NOTE, NOT_AN_OBJECT, postProcess } from './postprocess';
import { entity, snapshot } from './test-records';

const TEXT = 'Acme SIM 是日本号码，2027 年 8 月到期';
const SNAP = snapshot([entity('old', 'Old SIM', 'SIM')]);

function newEntity(parts: Record<string, unknown> = {}) {
  return { ref: 'sim', name: 'Acme SIM', type: 'Phone / SIM', status: 'ACTIVE', attributes: {}, notes: '', ...parts };
}

function reply(parts: Record<string, unknown> = {}) {
  return JSON.stringify({
    entitiesToCreate: [newEntity()],
    entitiesToUpdate: [],
    relationsToCreate: [],
    eventsToCreate: [],
    uncertainty: [],
    ...parts,
  });
}

function expiry(dueAt: unknown) {
  return { entityRef: 'sim', type: 'EXPIRY', dueAt, policy: 'DO_NOT_RENEW', note: '' };
}

test('a top-level list is refused', () => {
  expect(postProcess('[]', TEXT, SNAP)).toEqual({ ok: false, message: NOT_AN_OBJECT });
  expect(postProcess('null', TEXT, SNAP)).toEqual({ ok: false, message: NOT_AN_OBJECT });
});

test('every item gets the whole text as evidence, and names are trimmed', () => {
  const result = postProcess(reply({ entitiesToCreate: [newEntity({ name: '  Acme SIM ', evidence: '日本号码' })] }), TEXT, SNAP);
  expect(result.ok && result.value.entitiesToCreate[0]).toMatchObject({ name: 'Acme SIM', evidence: TEXT });
});

describe('event dates', () => {
  test.each([
    ['2027-08', 'month', null],
    ['2028-02-29', 'day', null],
    ['2027', 'year', null],
    ['', 'unknown', null],
    [null, 'unknown', null],
    ['2027-8', 'unknown', '日期必须保留原文精度，不能猜测具体日期'],
    [' 2027-08', 'unknown', '日期必须保留原文精度，不能猜测具体日期'],
    ['2027-02-30', 'day', '事件日期无效'],
    ['2027-13', 'month', '事件日期无效'],
  ])('%j reads as %s', (dueAt, precision, message) => {
    const result = postProcess(reply({ eventsToCreate: [expiry(dueAt)] }), TEXT, SNAP);
    if (dueAt === null) {
      // Counts as an empty text for the precision, but the form wants a text.
      expect(!result.ok && JSON.parse(result.message)[0].path).toEqual(['eventsToCreate', 0, 'dueAt']);
      return;
    }
    if (message === null) {
      expect(result.ok && result.value.eventsToCreate[0]?.precision).toBe(precision);
    } else {
      expect(result).toEqual({ ok: false, message });
    }
  });
});

test('a reply that breaks the form yields the problems with their places as indented JSON', () => {
  const result = postProcess(reply({ entitiesToCreate: [newEntity({ fields: [] })], eventsToCreate: [expiry(2027)] }), TEXT, SNAP);
  expect(result.ok).toBe(false);
  if (result.ok) return;
  const problems = JSON.parse(result.message) as { path: unknown[] }[];
  expect(problems.map((p) => p.path)).toEqual([['entitiesToCreate', 0], ['eventsToCreate', 0, 'dueAt']]);
  expect(result.message).toContain('\n  {');
});

describe('placeholder values', () => {
  test.each([
    ['未知', TEXT, false],
    ['N/A', TEXT, false],
    ['not applicable', TEXT, true],
    ['未知', 'Acme SIM 地区未知', true],
  ])('%j in %j is kept: %s', (value, text, kept) => {
    const result = postProcess(reply({ entitiesToCreate: [newEntity({ attributes: { region: value, currency: 'CNY' } })] }), text, SNAP);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    const item = result.value.entitiesToCreate[0];
    expect(item?.attributes.currency).toBe('CNY');
    expect('region' in (item?.attributes ?? {})).toBe(kept);
    expect(result.value.uncertainty).toEqual(kept ? [] : ['Acme SIM 的地区未提供，本次不更改它。']);
  });

  test('an unlabelled key is named as it is', () => {
    const result = postProcess(reply({ entitiesToCreate: [newEntity({ attributes: { plan_name: '不详' } })] }), TEXT, SNAP);
    expect(result.ok && result.value.uncertainty).toEqual(['Acme SIM 的plan_name未提供，本次不更改它。']);
  });
});

test('several accounts are noted once', () => {
  const entities = [newEntity({ attributes: { account_count: 3 } }), newEntity({ ref: 'b', name: 'B', attributes: { account_count: 2 } })];
  const result = postProcess(reply({ entitiesToCreate: entities }), TEXT, SNAP);
  expect(result.ok && result.value.uncertainty).toEqual([MANY_ACCOUNTS_NOTE]);
});

test('a relation to an unknown ref is dropped with a note and the rest goes on', () => {
  const relations = [
    { from: 'sim', to: 'ghost', type: 'USES', note: '' },
    { from: 'sim', to: 'old', type: 'RELATED_TO', note: '' },
  ];
  const result = postProcess(reply({ relationsToCreate: relations }), TEXT, SNAP);
  expect(result.ok).toBe(true);
  if (!result.ok) return;
  expect(result.value.relationsToCreate.map((r) => r.to)).toEqual(['old']);
  expect(result.value.uncertainty).toEqual(['1 条关联缺少可辨认的对象，暂不建立。请补充具体账号或资产名称。']);
});

test('a proposal with only uncertainty has nothing to save', () => {
  const result = postProcess(reply({ entitiesToCreate: [], uncertainty: ['不清楚'] }), TEXT, SNAP);
  expect(result).toEqual({ ok: false, message: '没有识别出可保存的记忆，请补充名称或信息' });
});

test('notes that push the uncertainty list past 30 fail the form', () => {
  const full = Array.from({ length: 30 }, (_, i) => `问题 ${i}`);
  const result = postProcess(reply({ entitiesToCreate: [newEntity({ attributes: { region: '未知' } })], uncertainty: full }), TEXT, SNAP);
  expect(result.ok).toBe(false);
  expect(!result.ok && JSON.parse(result.message)[0].path).toEqual(['uncertainty']);
});

test('an attribute named __proto__ cannot reach the prototype', () => {
  const result = postProcess(
    '{"entitiesToCreate":[{"ref":"sim","name":"Acme SIM","type":"Generic","status":"ACTIVE","attributes":{"__proto__":{"x":1},"region":"JP"},"notes":""}],' +
      '"entitiesToUpdate":[],"relationsToCreate":[],"eventsToCreate":[],"uncertainty":[]}',
    TEXT,
    SNAP,
  );
  expect(result.ok).toBe(true);
  if (!result.ok) return;
  const attributes = result.value.entitiesToCreate[0]?.attributes ?? {};
  expect(Object.keys(attributes)).toEqual(['region']);
  expect((attributes as { x?: unknown }).x).toBeUndefined();
});
