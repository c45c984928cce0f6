import { describe, expect, test } from 'vitest';
import { buildContext, score, selectEntities, tokens } from './context';
import { entity, event, relation, snapshot } from './test-records';

test.each([
  ['删除旧手机卡', ['删除旧手机卡']],
  ['acme acme bolt', ['acme', 'acme', 'bolt']],
  ['My Gmail: me@x.io, ab 中 日本', ['gmail', 'me@x.io', '日本']],
  ['SIM卡2号', ['sim']],
])('tokens of %j', (text, expected) => {
  expect(tokens(text)).toEqual(expected);
});

test('a token counts once per occurrence, either way round', () => {
  expect(score('Acme', tokens('acme acme bolt'))).toBe(2);
  expect(score('旧手机卡', tokens('删除旧手机卡'))).toBe(1);
  expect(score('Acme Cloud Mail', tokens('acme'))).toBe(1);
  expect(score('Zed', tokens('acme'))).toBe(0);
});

describe('context selection', () => {
  test('higher scores come first whatever the snapshot order', () => {
    const snap = snapshot([entity('b', 'Bolt'), entity('a', 'Acme')]);
    expect(selectEntities('acme acme bolt', snap).map((e) => e.id)).toEqual(['a', 'b']);
  });

  test('of thirteen equal scores the first twelve in snapshot order are kept', () => {
    const many = Array.from({ length: 13 }, (_, i) => entity(`e${i}`, `Acme ${i}`));
    expect(selectEntities('acme', snapshot(many)).map((e) => e.id)).toEqual(many.slice(0, 12).map((e) => e.id));
  });

  const snap = snapshot(
    [
      entity('old', 'Old SIM', 'SIM', { fields: [['monthly_cost', 10], ['pin', '1234', 'SECRET']] }),
      entity('acct', 'Old SIM Account', 'Website Account'),
      entity('vault', 'Old SIM vault', 'Generic', { privacy: 'SECRET' }),
    ],
    [relation('r1', 'acct', 'RECOVERS_WITH', 'old'), relation('r2', 'acct', 'USES', 'old', 'SECRET'), relation('r3', 'vault', 'USES', 'old')],
    [event('v1', 'old', 'REVIEW', { dueAt: '2026-01' }), event('v2', 'old', 'EXPIRY'), event('v3', 'vault', 'EXPIRY')],
  );

  test('without delete intent: no field keys, relations or events', () => {
    const context = buildContext('Old SIM 月费 12 元', snap);
    expect(context.deleteIntent).toBe(false);
    expect(context.entities).toEqual([
      { id: 'old', name: 'Old SIM', type: 'Phone / SIM', status: 'ACTIVE' },
      { id: 'acct', name: 'Old SIM Account', type: 'Account', status: 'ACTIVE' },
    ]);
  });

  test('with delete intent: visible field keys, relations between selected records, their events', () => {
    const context = buildContext('删除 Old SIM', snap);
    expect(context.deleteIntent).toBe(true);
    expect(context.entities.map((e) => [e.id, e.fieldKeys])).toEqual([
      ['old', ['monthly_cost']],
      ['acct', []],
    ]);
    expect(context.relations).toEqual([{ id: 'r1', from: 'acct', to: 'old', type: 'RECOVERS_WITH' }]);
    expect(context.events).toEqual([
      { id: 'v1', entityRef: 'old', type: 'REVIEW', dueAt: '2026-01' },
      { id: 'v2', entityRef: 'old', type: 'EXPIRY', dueAt: '' },
    ]);
  });
});
